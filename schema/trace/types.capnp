@0xcf90c3c9a946df8d;

# Machine states and transitions of the recorded trace, with the small value structs
# (addresses, ranges, optional identifiers) that the other schema files import.
#
# Optional ("Maybe") structs: an absent struct reads as union member 0. Most of them put
# `some` first, so an absent one reads as `some` with zero contents; `MaybeContextRange`
# puts `none` first. Readers must look at the tag, never at pointer presence.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen::trace");

using Registers = import "/trace/registers.capnp";
using OssiFile = import "/ossi.capnp";

struct RegisterValue {
  register @0 :Registers.Register;
  value @1 :Data;
}

struct PhysicalAddressRange {
  begin @0 :UInt64;  # first address in the range
  end @1 :UInt64;    # first address past the range
}

struct LogicalAddress {
  segment :union {
    register @0 :Registers.Register;
    index @1 :UInt16;  # segment selector index
  }
  offset @2 :UInt64;
}

struct VirtualAddress {
  union {
    linear @0 :UInt64;
    logical @1 :LogicalAddress;
  }
}

struct MaybeVirtualAddress {
  union {
    some @0 :VirtualAddress;
    none @1 :Void;
  }
}

struct Address {
  union {
    virtual @0 :VirtualAddress;
    physical @1 :UInt64;
  }
}

struct MemoryRange {
  address @0 :Address;
  bitOffset @1 :UInt64;
  sizeInBits @2 :UInt64;
}

struct MaybeContextId {
  union {
    some @0 :UInt64;
    none @1 :Void;
  }
}

struct ContextRange {
  begin @0 :UInt64;
  end @1 :UInt64;
}

# The one optional struct of this file whose absent form is `none`.
struct MaybeContextRange {
  union {
    none @0 :Void;
    some @1 :ContextRange;
  }
}

struct MaybeTransitionId {
  union {
    some @0 :UInt64;
    none @1 :Void;
  }
}

struct TransitionRange {
  begin @0 :UInt64;  # first transition in the range
  end @1 :UInt64;    # first transition past the range
}

interface Context {
  id @0 () -> (id :UInt64);
  transitionBefore @1 () -> (transition :Transition);
  transitionAfter @2 () -> (transition :Transition);
  readRegisterCategory @3 (category :Registers.Category) -> (values :List(RegisterValue));
  readAllRegisters @4 () -> (values :List(RegisterValue));
  readRegisterCategories @5 (categories :List(Registers.Category)) -> (values :List(RegisterValue));
  readLinear @6 (address :UInt64, size :UInt64) -> (data :Data);
  readPhysical @7 (address :UInt64, size :UInt64) -> (data :Data);
  ossi @8 () -> (ossi :OssiFile.OssiContext);
  readVirtual @9 (address :VirtualAddress, size :UInt64) -> (data :Data);
  # Answers only the first mapped bytes when the range is not wholly mapped.
  writePhysical @10 (address :UInt64, buffer :Data) -> (success :Bool);
  writeVirtual @11 (address :VirtualAddress, buffer :Data) -> (success :Bool);
}

interface Transition {
  id @0 () -> (id :UInt64);
  contextBefore @1 () -> (context :Context);
  contextAfter @2 () -> (context :Context);
  transitionData @3 () -> (result :TransitionData);
}

struct TransitionData {
  pc @0 :VirtualAddress;
  mode @1 :Mode;
  union {
    instruction @2 :Instruction;
    interrupt @3 :Interrupt;
  }
}

struct Instruction {
  data @0 :Data;
  str @1 :Text;
}

struct MaybeInstruction {
  union {
    some @0 :Instruction;
    none @1 :Void;
  }
}

struct Interrupt {
  relatedInstruction @0 :MaybeInstruction;
  str @1 :Text;
}

enum Mode {
  x8664 @0;
  x8632 @1;
  x8616 @2;
  aarch64A64 @3;
  aarch64A32 @4;
  aarch64T32 @5;
  aarch32A32 @6;
  aarch32T32 @7;
}
