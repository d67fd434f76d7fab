@0xba0169509437069f;

# Bookmarks of a trace: transitions marked with a description, shared by every client of the
# server. Editing goes through an `Edit` capability that holds the bookmark's lock for as long
# as it lives; change notifications go to a `Subscriber` that the client serves.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

interface Bookmarks {
  struct Bookmark {
    id @0 :UInt64;
    trId @1 :UInt64;
    description @2 :Text;
  }

  struct EditLockError {
    union {
      alreadyLocked @0 :Void;
      doesNotExist @1 :Void;
    }
  }

  struct EditingResult {
    union {
      ok @0 :Void;
      alreadyDeleted @1 :Void;
    }
  }

  interface Edit {
    editDescription @0 (description :Text) -> (result :EditingResult);
    deleteBookmark @1 () -> (result :EditingResult);
  }

  struct EditResult {
    union {
      ok @0 :Edit;
      err @1 :EditLockError;
    }
  }

  # Releasing it ends the subscription.
  interface Subscription {}

  interface Subscriber {
    bookmarkAdded @0 (bookmark :Bookmark) -> ();
    descriptionEdited @1 (id :UInt64, newDescription :Text) -> ();
    bookmarkDeleted @2 (id :UInt64) -> ();
    bookmarkLockReleased @3 (id :UInt64) -> ();
  }

  add @0 (trId :UInt64, description :Text) -> (bookmark :Bookmark);
  bookmark @1 (id :UInt64) -> (bookmark :Bookmark);
  bookmarks @2 () -> (bookmarks :List(Bookmark));
  count @3 () -> (count :UInt64);
  edit @4 (id :UInt64) -> (editResult :EditResult);
  subscribe @5 (subscriber :Subscriber) -> (subscription :Subscription);
}
