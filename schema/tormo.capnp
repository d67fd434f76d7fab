@0xf9ddf1c3b93de939;

# The bootstrap capability of a Tormo server: every feature of the server is reached from it.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

using import "/classic_ns.capnp".NetworkService;
using import "/session.capnp".Sessions;
using import "/trace.capnp".Trace;
using import "/bookmark.capnp".Bookmarks;
using import "/ossi.capnp".Ossi;
using import "/search_in_memory.capnp".SearchView;
using import "/debugger.capnp".Debugger;
using import "/prototypes.capnp".Proto;
using import "/filter.capnp".Filters;
using import "/stack_events.capnp".StackEvents;
using import "/memory_history.capnp".MemoryHistoryView;
using import "/memory_watcher.capnp".MemoryWatchers;

# The server knows this interface by this id, which its name does not derive: it must stay
# written out. Everything nested in it derives from it as usual.
interface TormoServer @0xc293cac7816a1b2f {
  struct ServerInfoTrace {
    version @0 :Text;
    project @1 :Text;
    tracePath @2 :Text;
  }

  struct ServerInfoVmi {
    version @0 :Text;
  }

  struct ServerInfo {
    # Tag 0 (also what an absent answer reads as) is a trace server.
    union {
      trace @0 :ServerInfoTrace;
      vmi @1 :ServerInfoVmi;
    }
  }

  # A null `result` means that the server does not offer the feature.
  networkService @0 () -> (result :NetworkService);
  sessions @1 () -> (result :Sessions);
  ping @2 () -> ();
  trace @3 () -> (result :Trace);
  bookmarks @4 () -> (result :Bookmarks);
  ossi @5 () -> (result :Ossi);
  searchInMemory @6 () -> (result :SearchView);
  debugger @7 () -> (result :Debugger);
  prototypes @8 () -> (result :Proto);
  filters @9 () -> (result :Filters);
  stackEvents @10 () -> (result :StackEvents);
  memoryHistory @11 () -> (result :MemoryHistoryView);
  memoryWatchers @12 () -> (result :MemoryWatchers);
  serverInfo @13 () -> (result :ServerInfo);
}
