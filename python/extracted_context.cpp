/*
 * Binds machine state to Python through Boost.Python: the context at one point, a pair of contexts
 * around an interval, and the symbolic delta between two points. A script reads registers and
 * pages as fields and asks a context about single addresses through its methods. The bindings add
 * names, docstrings and converters, while the look-ups themselves run in the C++ types.
 * Registration has to run while the target module is the current Boost.Python scope, because that
 * is where the class names are placed.
 */
#include "python/extracted_context.h"

#include <vector>

#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "extracted/running_context.h"
#include "extracted/symbolic.h"
#include "python/py/wrappers.h"
#include "python/text_forms.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

void register_extracted_context() {
    // The look-ups name their argument, so a script can write read_byte(address=0x1000). No repr
    // is bound, so a context prints as Python's default object text.
    bp::class_<running_context>("running_context", "Represents the context of the machine at a point in time.",
                                bp::init<>())
        .def(py::field("numeric_registers", &running_context::numeric_registers,
                       "Registers with a numeric value -> list(numeric_register)"))
        .def(py::field("float_registers", &running_context::float_registers,
                       "Registers with a float value -> list(float_register)"))
        .def(py::field("vector_registers", &running_context::vector_registers,
                       "Registers with a vector value -> list(vector_register)"))
        .def(py::field("register_ids", &running_context::register_ids, "All registers with their ids"))
        .def(py::field("register_categories", &running_context::register_categories, "Registers categories"))
        .def(py::field("memory_pages", &running_context::memory_pages, "Memories -> list(memory_page)"))
        .def("read_byte", py::ordered_function(&running_context::read_byte, bp::arg("address")),
             "Read a byte from an address -> int\n\n@param address Logical address to read\n")
        .def("is_paged", py::ordered_function(&running_context::is_paged, bp::arg("address")),
             "Is the page mapped in physical memory? -> bool\n\n@param address Logical address to check\n")
        .def("physical_address", py::ordered_function(&running_context::physical_address, bp::arg("address")),
             "Returns the physical address of an address -> PhysicalAddress\n\n"
             "@param address Logical address to translate\n");

    // Both members are whole contexts, each with the look-ups bound above. Nothing here computes
    // the difference between them.
    bp::class_<running_context_range>("running_context_range",
                                      "Represents the context of the machine between two points in time.", bp::init<>())
        .def(py::field("before", &running_context_range::before, "Initial state -> running_context"))
        .def(py::field("after", &running_context_range::after, "Final state -> running_context"));

    // The repr streams the object through its operator<<, which must be visible at this point or
    // the build fails.
    bp::class_<symbolic_context>(
        "symbolic_context",
        "Represents an aggregated delta context of the symbolic memories and registers between two points.",
        bp::init<>())
        .def(py::field("registers", &symbolic_context::registers, "Registers -> list(symbolic)"))
        .def(py::field("memories", &symbolic_context::memories, "Memories -> list(symbolic)"))
        .def(bp::self_ns::repr(bp::self));

    // Of the classes in this function, only symbolic_context gets a list type.
    py::register_vector<std::vector<symbolic_context>>("vector_of_symbolic_context");
}

}  // namespace tormo::extracted
