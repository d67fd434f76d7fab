/*
 * Binds symbolic values to Boost.Python: the enumeration of their kinds, the value class and its
 * list. A script can create a value empty, from a physical address or from a register name, and
 * then read or adjust it through the fields. The repr streams the value through operator<<.
 */
#include "python/extracted_symbolic.h"

#include <cstdint>
#include <string>
#include <vector>

#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "extracted/address.h"
#include "extracted/symbolic.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"
#include "python/text_forms.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

// The kinds are registered together with the class whose type field uses them. Constructor choice
// rests on the first argument: symbolic("rax") takes the name form with size 0, while a
// PhysicalAddress and 8 is refused by the name form, as it is not a str, and goes on to the buffer
// form. That form has no default size, so the address alone matches no constructor. Both sizes are
// 16-bit, which caps them at 65535 bytes; a larger number does not fit the parameter.
void register_extracted_symbolic() {
    // The conditional flag kind has no Python name.
    py::enumeration<symbolic_type>(
        "symbolic_type", "Type of a symbolic variable. For registers, this also specifies the group of register.")
        .value("unknown", symbolic_type::unknown)
        .value("integer", symbolic_type::integer)
        .value("floating", symbolic_type::floating)
        .value("computation", symbolic_type::computation)
        .value("memory", symbolic_type::memory)
        .value("memory_physical", symbolic_type::memory_physical)
        .value("data_named", symbolic_type::data_named)
        .value("data_vector_part", symbolic_type::data_vector_part)
        .value("register_all_purpose", symbolic_type::register_all_purpose)
        .value("register_index", symbolic_type::register_index)
        .value("register_stack", symbolic_type::register_stack)
        .value("register_segment", symbolic_type::register_segment)
        .value("register_fpu", symbolic_type::register_fpu)
        .value("register_sse", symbolic_type::register_sse)
        .value("register_internal", symbolic_type::register_internal)
        .value("register_flag", symbolic_type::register_flag)
        .value("register_debug", symbolic_type::register_debug);

    // The name form, registered last, is tried first and takes only a str.
    bp::class_<symbolic>("symbolic", "Represents a symbolic value.", bp::init<>())
        .def(py::init<PhysicalAddress, std::uint16_t>((bp::arg("address"), bp::arg("size")),
                                                      "Create a symbolic physical memory buffer.\n\n"
                                                      "@param address Physical address of the symbolic value\n"
                                                      "@param size Size of the buffer in bytes\n"))
        .def(py::init<std::string, std::uint16_t>((bp::arg("name"), bp::arg("size") = 0),
                                                  "Create a symbolic register.\n\n"
                                                  "@param name The register name\n"
                                                  "@param size The register size in bytes\n"))
        .def(py::field("name", &symbolic::name, "Name -> string"))
        .def(py::field("content", &symbolic::content, "Content -> string"))
        .def(py::field("physical_address", &symbolic::physical_address, "Physical address -> PhysicalAddress"))
        .def(py::field("type", &symbolic::type, "Type -> symbolic_type"))
        .def(py::field("read_only", &symbolic::read_only, "Read only -> bool"))
        .def(py::field("size", &symbolic::size, "Size of the access -> int"))
        .def(bp::self_ns::repr(bp::self));

    // The element type needs the class above for its converter, so a script can read single
    // elements only once both registrations have run.
    py::register_vector<std::vector<symbolic>>("vector_of_symbolic");
}

}  // namespace tormo::extracted
