// The data of one transition of the trace: its pc, mode, bytes and descriptions.
#include <cstdint>

#include <boost/python/args.hpp>

#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;

network::trace::TransitionData TormoConnection::transition_data(std::uint64_t transition_id) const {
    return members_->trace.value().transition_data(transition_id);
}

void register_transition_data(ConnectionClass& cls) {
    defun(cls, "transition_data",
          "Get the transition data at the specified id\n\n"
          "@param transition_id Unique id of the transition in the trace",
          &TormoConnection::transition_data, bp::arg("transition_id"));
}

}  // namespace tormo::python
