/*
 * Describes the register and memory page values of a running context to Boost.Python, as one
 * enumeration, four classes, one list and three maps. The float and vector register classes take
 * their members from a shared visitor, while the numeric register and the page chunk list theirs
 * in place. The repr of the four classes streams the object through operator<<, so that operator
 * must be visible here. Boost.Python looks up converters by C++ type when a value crosses into
 * Python, so the container classes only have to exist before the first such read.
 */
#include "python/extracted_register.h"

#include <map>
#include <string>
#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "extracted/running_context.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"
#include "python/text_forms.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

namespace {

// value, str_format and defined, alike in float and vector registers; the value is their
// raw bytes, which Python reads as UTF-8.
struct formatted_register_fields : bp::def_visitor<formatted_register_fields> {
    // class_::def passes in the class being built and calls this before it returns, so a temporary
    // visitor is enough. wrapped_type is the C++ struct behind that class, which lets the member
    // pointers follow whichever register type is bound.
    template <class Class>
    void visit(Class& cls) const {
        using Value = typename Class::wrapped_type;
        // A member added to this chain must exist in both float_register and vector_register, or
        // one of the two instantiations does not compile.
        cls.def(py::field("value", &Value::value, "Value of the register -> string"))
            .def(py::field("str_format", &Value::str_format, "Format of the register -> string"))
            .def(py::field("defined", &Value::defined, "True if the register has valid value -> bool"))
            .def(bp::self_ns::repr(bp::self));
    }
};

constexpr const char* formatted_register_doc = "Represents a register with a floating point value.";

}  // namespace

// Has to run while the module is being initialised, because class_ adds each class to the current
// scope. A new register_category enumerator needs its own value line here to get a Python name.
void register_extracted_register() {
    // Listed with flags before condensed_flags, though numbered the other way round.
    py::enumeration<register_category>("register_category", "Represents the category of a register")
        .value("general_purpose", register_category::general_purpose)
        .value("pc", register_category::pc)
        .value("flags", register_category::flags)
        .value("condensed_flags", register_category::condensed_flags)
        .value("control_register", register_category::control_register)
        .value("segment_register", register_category::segment_register)
        .value("fpu", register_category::fpu)
        .value("fpu_flags", register_category::fpu_flags)
        .value("simd", register_category::simd)
        .value("simd_flags", register_category::simd_flags)
        .value("debug_register", register_category::debug_register)
        .value("msr_register", register_category::msr_register)
        .value("special_purpose", register_category::special_purpose)
        .value("unknown", register_category::unknown);

    bp::class_<numeric_register>("numeric_register", "Represents a register with a numeric value.", bp::init<>())
        .def(py::field("type", &numeric_register::type, "Type of the register -> symbolic_type"))
        .def(py::field("value", &numeric_register::value, "Value of the register -> int"))
        .def(py::field("str_format", &numeric_register::str_format, "Format of the register -> string"))
        .def(py::field("defined", &numeric_register::defined, "True if the register has valid value -> bool"))
        .def(bp::self_ns::repr(bp::self));

    bp::class_<float_register>("float_register", formatted_register_doc, bp::init<>()).def(formatted_register_fields());
    bp::class_<vector_register>("vector_register", formatted_register_doc, bp::init<>())
        .def(formatted_register_fields());

    // Nothing here ties size to the length of bytes, so a script that fills in a chunk by hand has
    // to set both.
    bp::class_<memory_page_chunk>("memory_page_chunk", "Represents a part of or a full page of memory.", bp::init<>())
        .def(py::field("logical_address", &memory_page_chunk::logical_address,
                       "Virtual address of the start of the page -> VirtualAddress"))
        .def(py::field("physical_address", &memory_page_chunk::physical_address,
                       "Physical address of the start of the page -> PhysicalAddress"))
        .def(py::field("bytes", &memory_page_chunk::bytes, "Bytes of the page -> string"))
        .def(py::field("paged", &memory_page_chunk::paged, "The page is mapped in physical memory -> bool"))
        .def(py::field("size", &memory_page_chunk::size, "Size of the page chunk -> std::size_t"))
        .def(bp::self_ns::repr(bp::self));

    py::register_vector<std::vector<memory_page_chunk>>("vector_of_memory_page_chunk");
    // The keys are strings in std::map order, which compares characters and not numbers: r10 sorts
    // before r8, because 1 is less than 8. The colons keep the class name from being a Python
    // identifier, so scripts cannot write it in attribute syntax.
    py::register_map<std::map<std::string, numeric_register>>("map_std::string_to_numeric_register");
    py::register_map<std::map<std::string, float_register>>("map_std::string_to_float_register");
    py::register_map<std::map<std::string, vector_register>>("map_std::string_to_vector_register");
}

}  // namespace tormo::extracted
