// `with tormo_connection(host, port) as connection:` closes the connection as the block is
// left, however it is left; the block's exception, if any, goes on.
#include <boost/python/back_reference.hpp>
#include <boost/python/object.hpp>

#include "python/connection/registration.h"
#include "python/py/object_of.h"

namespace tormo::python {

namespace {

namespace bp = boost::python;

// The checks of every method: a block opened on another thread, or in a search's callback,
// fails at its start rather than when it ends.
bp::object enter_block(bp::back_reference<TormoConnection&> self) {
    self.get().check_owner_thread();
    self.get().check_not_advancing();
    return self.source();
}

// Returns None, so that the block's exception is never swallowed.
void exit_block(TormoConnection& self, const bp::object& /*type*/, const bp::object& /*value*/,
                const bp::object& /*traceback*/) {
    self.check_owner_thread();
    self.check_not_advancing();
    self.disconnect();
}

}  // namespace

void register_context_manager(ConnectionClass& cls) {
    cls.def("__enter__", &enter_block, py::returns_object_of<TormoConnection>(),
            "Return the connection itself, for a with block that closes it when left.");
    cls.def("__exit__", &exit_block,
            "Close the connection (disconnect) as the with block is left, also when the block raises; "
            "its exception goes on.");
}

}  // namespace tormo::python
