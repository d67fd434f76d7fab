@0x8affbb1642fed0e1;

# Carrier of the classic services: a service number and the arguments in, the result out,
# both as byte strings in the program's own binary serialization.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

interface NetworkService {
  call @0 (serviceId :UInt16, service :Data) -> (result :Data);
  # `service` holds the serialized arguments (empty for a service without any),
  # `result` the serialized result.
}
