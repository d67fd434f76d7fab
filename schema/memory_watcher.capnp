@0xc4c5fe377180ece8;

# Memory watchers: named memory ranges with a description and a display type, shared by
# every client of the server. Editing goes through an `Edit` capability that holds the
# watcher's lock for as long as it lives; change notifications go to a `Subscriber` that
# the client serves.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen::watcher");

using import "/trace/types.capnp".MemoryRange;

interface MemoryWatchers {
  # How the watched memory is shown.
  struct Type {
    union {
      int @0 :Int;
      uint @1 :UInt;
      buffer @2 :Buffer;
      string @3 :String;
    }

    enum Grouping {
      byte @0;
      word @1;
      dword @2;
      qword @3;
    }

    enum Base {
      bin @0;
      oct @1;
      dec @2;
      hex @3;
    }

    enum Encoding {
      utf8 @0;
      utf16 @1;
    }

    struct Int {
      base @0 :Base;
    }

    struct UInt {
      base @0 :Base;
    }

    struct Buffer {
      base @0 :Base;
      grouping @1 :Grouping;
    }

    struct String {
      encoding @0 :Encoding;
    }
  }

  struct MemoryWatcherData {
    name @0 :Text;
    description @1 :Text;
    memoryRange @2 :MemoryRange;
    type @3 :Type;
  }

  struct MemoryWatcher {
    id @0 :UInt64;
    data @1 :MemoryWatcherData;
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
    editName @0 (name :Text) -> (result :EditingResult);
    editDescription @1 (description :Text) -> (result :EditingResult);
    editMemoryRange @2 (memoryRange :MemoryRange) -> (result :EditingResult);
    editType @3 (type :Type) -> (result :EditingResult);
    editAllData @4 (data :MemoryWatcherData) -> (result :EditingResult);
    deleteWatcher @5 () -> (result :EditingResult);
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
    watcherAdded @0 (watcher :MemoryWatcher) -> ();
    nameEdited @1 (id :UInt64, newName :Text) -> ();
    descriptionEdited @2 (id :UInt64, newDescription :Text) -> ();
    memoryRangeEdited @3 (id :UInt64, newMemoryRange :MemoryRange) -> ();
    typeEdited @4 (id :UInt64, newType :Type) -> ();
    allDataEdited @5 (id :UInt64, newData :MemoryWatcherData) -> ();
    watcherDeleted @6 (id :UInt64) -> ();
    watcherLockReleased @7 (id :UInt64) -> ();
  }

  add @0 (data :MemoryWatcherData) -> (watcher :MemoryWatcher);
  watcher @1 (id :UInt64) -> (watcher :MemoryWatcher);
  watchers @2 () -> (watchers :List(MemoryWatcher));
  count @3 () -> (count :UInt64);
  edit @4 (id :UInt64) -> (editResult :EditResult);
  subscribe @5 (subscriber :Subscriber) -> (subscription :Subscription);
}
