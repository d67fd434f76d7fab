// The entry of the `tormo_api` extension module. It reads as the table of contents of
// the module: the registration functions in the order in which the Python surface is
// built, value types first, the connection class last.
#include <boost/python/docstring_options.hpp>
#include <boost/python/list.hpp>
#include <boost/python/module.hpp>
#include <boost/python/scope.hpp>

#include "python/arch_desc.h"
#include "python/debugger_classes.h"
#include "python/enum_pickling.h"
#include "python/connection/registration.h"
#include "python/connection/thread_connection.h"
#include "python/extracted_addresses.h"
#include "python/extracted_classes.h"
#include "python/extracted_context.h"
#include "python/extracted_device.h"
#include "python/extracted_execution.h"
#include "python/extracted_filter.h"
#include "python/extracted_information.h"
#include "python/extracted_ossi.h"
#include "python/extracted_register.h"
#include "python/extracted_replay.h"
#include "python/extracted_search.h"
#include "python/extracted_sequence.h"
#include "python/extracted_symbolic.h"
#include "python/extracted_taint.h"
#include "python/feature_classes.h"
#include "python/py/integer_arguments.h"
#include "python/prototype_classes.h"
#include "python/stack_classes.h"
#include "python/taint_parser.h"
#include "python/typeinfo_classes.h"

namespace {

// The module body creates a few thousand objects that all live as long as the module: the
// collector, which they would set off dozens of times, has nothing to find among them. Its
// state is put back when the body is left, normally or by an exception.
class CollectorPause {
public:
    CollectorPause() : was_enabled_(PyGC_Disable()) {}
    ~CollectorPause() {
        if (was_enabled_) PyGC_Enable();
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

private:
    int was_enabled_;
};

}  // namespace

BOOST_PYTHON_MODULE(tormo_api) {
    CollectorPause collector_pause;
    // Saves the three docstring flags now and puts them back when the body is left,
    // normally or by an exception.
    boost::python::docstring_options docstrings(true, true, true);

    // An empty __path__ makes the module a package, so that the `tormo_api.arch`
    // sub-modules can be imported by their dotted names.
    boost::python::scope().attr("__path__") = boost::python::list();

    // Author docstrings and Python signatures, no C++ signatures.
    docstrings.enable_all();
    docstrings.disable_cpp_signatures();

    // Before any class: every integer parameter bound after takes integer-like objects.
    tormo::python::py::register_integer_arguments();
    tormo::extracted::registerExtractedClasses();
    tormo::extracted::register_extracted_addresses();
    tormo::extracted::register_extracted_filter();
    tormo::extracted::register_extracted_search();
    tormo::extracted::register_extracted_context();
    tormo::extracted::register_extracted_device();
    tormo::extracted::register_extracted_execution();
    tormo::extracted::register_extracted_register();
    tormo::extracted::register_extracted_information();
    tormo::extracted::register_extracted_sequence();
    tormo::extracted::register_extracted_symbolic();
    tormo::extracted::register_extracted_replay();
    tormo::extracted::register_extracted_ossi();
    tormo::extracted::register_extracted_stack();
    tormo::extracted::register_extracted_taint();
    tormo::python::register_capnp_prototypes();
    tormo::network::search_in_memory::register_capnp_search_in_memory();
    tormo::network::memhist::register_capnp_memory_history();
    tormo::network::trace::register_capnp_trace();
    tormo::network::filter::register_capnp_filter();
    tormo::python::register_debugger();
    tormo::python::register_vmi();
    tormo::network::typeinfo::register_capnp_typeinfo();
    tormo::python::register_arch_desc();
    tormo::python::register_taint_parser();
    tormo::python::registerPythonClasses();
    tormo::python::register_thread_connection();
    tormo::python::register_enumeration_pickling();
}
