@0xb7b11d84408ec3b0;

# The server's parser of function prototypes.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

interface Proto {
  struct Type {
    name @0 :Text;
    canonical @1 :Text;
    size @2 :UInt64;
  }

  struct Argument {
    name @0 :Text;
    type @1 :Type;
  }

  struct Function {
    name @0 :Text;
    result @1 :Type;
    arguments @2 :List(Argument);
  }

  parse @0 (translationUnit :Text)
        -> (functions :List(Function), unknownTypes :List(Text), diagnostics :List(Text));
}
