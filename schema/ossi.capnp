@0x89cd858f48197c2f;

# Operating-system information derived from the trace: binaries with their symbols and
# types, the OS of the trace, and the current thread and process at a context.
#
# The optional structs put `some` first: an absent one reads as `some` with default
# contents, so only an explicit `none` means "absent".

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

using import "/typeinfo.capnp".BinaryTypeRegistry;

interface Ossi {
  struct OS {
    family @0 :Family;
    archi @1 :Archi;
    version @2 :MaybeVersion;
    kernelVersion @3 :MaybeKernelVersion;

    enum Family {
      windows @0;
      linux @1;
      android @2;
    }

    # Wire order; the client's own enumeration puts x86 first.
    enum Archi {
      x64 @0;
      x86 @1;
      aarch64 @2;
    }

    enum Version {
      windows7 @0;
      windows8 @1;
      windows81 @2;
      windows10 @3;
      windows11 @4;
    }

    struct MaybeVersion {
      union {
        some @0 :Version;
        none @1 :Void;
      }
    }

    struct MaybeUInt64 {
      union {
        some @0 :UInt64;
        none @1 :Void;
      }
    }

    struct KernelVersion {
      major @0 :UInt64;
      minor @1 :UInt64;
      patch @2 :MaybeUInt64;
      versionString @3 :Text;
    }

    struct MaybeKernelVersion {
      union {
        some @0 :KernelVersion;
        none @1 :Void;
      }
    }
  }

  struct MaybeOS {
    union {
      some @0 :OS;
      none @1 :Void;
    }
  }

  # The process as the filter's process policies carry it; same encoding as the top-level
  # `Process`, but a distinct type.
  struct Process {
    name @0 :Text;
    pid @1 :UInt64;
    ppid @2 :UInt64;
    asid @3 :UInt64;
  }

  struct FunctionSymbol {
    sourceName @0 :Text;
    rva @1 :UInt64;  # relative to the binary's base
    name @2 :Text;
    prototype @3 :Text;
  }

  struct DataSymbol {
    sourceName @0 :Text;
    rva @1 :UInt64;
    name @2 :Text;
  }

  interface Binary {
    # The symbol queries are paged: an answer holds at most `fetchCount` symbols from
    # position `resumeIndex` on. The defaults are part of the wire format (a field travels
    # XOR its default): an unset `fetchCount` asks for every remaining symbol.
    path @0 () -> (path :Text);
    functionSymbols @1 (hint :Text, caseSensitive :Bool, resumeIndex :UInt64 = 0,
                        fetchCount :UInt64 = 0xffffffffffffffff)
                    -> (symbols :List(FunctionSymbol));
    allFunctionSymbols @2 (resumeIndex :UInt64 = 0, fetchCount :UInt64 = 0xffffffffffffffff)
                       -> (symbols :List(FunctionSymbol));
    dataSymbols @3 (hint :Text, caseSensitive :Bool, resumeIndex :UInt64 = 0,
                    fetchCount :UInt64 = 0xffffffffffffffff)
                -> (symbols :List(DataSymbol));
    allDataSymbols @4 (resumeIndex :UInt64 = 0, fetchCount :UInt64 = 0xffffffffffffffff)
                   -> (symbols :List(DataSymbol));
    typeRegistry @5 () -> (result :BinaryTypeRegistry);
  }

  executedBinaries @0 (hint :Text) -> (executedBinaries :List(Text));
  allExecutedBinaries @1 () -> (executedBinaries :List(Text));
  binary @2 (path :Text) -> (binary :Binary);
  os @3 () -> (os :MaybeOS);
}

struct Thread {
  tid @0 :UInt64;
  pid @1 :UInt64;
}

struct Process {
  name @0 :Text;
  pid @1 :UInt64;
  ppid @2 :UInt64;
  asid @3 :UInt64;
}

interface OssiContext {
  struct MappedBinary {
    binary @0 :Ossi.Binary;
    baseAddress @1 :UInt64;
  }

  mappedBinaries @0 (hint :Text) -> (binaries :List(MappedBinary));
  currentThread @1 () -> (thread :Thread);
  ownerProcessOfCurrentThread @2 () -> (process :Process);
}
