@0x80ea555f611a3d48;

# Named sessions where the Vardel analysis client and scripts meet: what is published to a
# session name is told to every subscriber of that name.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

using import "/trace/types.capnp".Address;

interface Sessions {
  struct Session {
    name @0 :Text;
    subscriberCount @1 :UInt64;
  }

  # Releasing it ends the subscription.
  interface Subscription {}

  interface Subscriber {
    onPublishTransition @0 (transition :UInt64) -> ();
    onPublishAddress @1 (address :Address, size :UInt64, addressName :Text) -> ();
  }

  # `session_name` keeps its underscore: the server's schema records have it so.
  subscribe @0 (session_name :Text, subscriber :Subscriber) -> (subscription :Subscription);
  publishTransition @1 (session_name :Text, transition :UInt64) -> (wasNotified :Bool);
  listSessions @2 () -> (sessions :List(Session));
  pingSession @3 (session_name :Text) -> (subscriberCount :UInt64);
  publishAddress @4 (session_name :Text, address :Address, size :UInt64, addressName :Text)
                 -> (wasNotified :Bool);
}
