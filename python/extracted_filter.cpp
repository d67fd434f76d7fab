/*
 * Lets Python scripts build the criteria of a search. Three enumerations supply the choices, and a
 * criterion combines them with a pattern or an address. The type field decides which of the other
 * fields carry meaning, and the binding does not enforce this. Criteria are gathered in a list
 * type, registered last.
 */
#include "python/extracted_filter.h"

#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>

#include "extracted/search.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

void register_extracted_filter() {
    // Selects which fields of a criterion count: symbol and binary go with pattern, accuracy and
    // case_sensitive, while address goes with the address field alone.
    py::enumeration<criterion_type>("criterion_type", "Allows to define the type of a criterion")
        .value("symbol", criterion_type::symbol)
        .value("binary", criterion_type::binary)
        .value("address", criterion_type::address);

    // Independent of the type: the effect has meaning for an address criterion as well as for a
    // pattern.
    py::enumeration<criterion_effect>("criterion_effect", "Allows to tweak the meaning of a criterion")
        .value("match", criterion_effect::match)
        .value("invert_match", criterion_effect::invert_match);

    // Has meaning only beside a pattern. A criterion of type address set to 0x1000 has no use for
    // it.
    py::enumeration<criterion_accuracy>("criterion_accuracy", "Allows to define the accuracy of a criterion")
        .value("exact", criterion_accuracy::exact)
        .value("contains", criterion_accuracy::contains)
        .value("regexp", criterion_accuracy::regexp);

    // No comparison of its own: only list membership compares criteria, by what their type
    // gives a meaning to.
    bp::class_<criterion>("criterion",
                          "Criterion to search on.\n\n"
                          "WARNING: This object is an 'union-like' struct.\n"
                          "The optional members to set depend on the value of the member 'type'.",
                          bp::init<>())
        .def(py::field("type", &criterion::type, "Type of the criterion (Always valid) -> criterion_type"))
        .def(py::field("effect", &criterion::effect, "Effect (Always valid) -> criterion_effect"))
        .def(py::field("pattern", &criterion::pattern,
                       "The pattern to match (Valid if type == symbol/cbinary) -> string"))
        .def(py::field("accuracy", &criterion::accuracy,
                       "Accuracy of the criterion (Valid if type == symbol/cbinary) -> criterion_accuracy"))
        .def(py::field("case_sensitive", &criterion::case_sensitive,
                       "Whether the match is case sensitive or not (Valid if type == symbol/cbinary) -> bool"))
        .def(py::field("address", &criterion::address, "Address (Valid if type == address) -> int"));

    // The in operator on this list can find a criterion by its fields, whereas == between two
    // separate criterion objects falls back to identity.
    py::register_vector<std::vector<criterion>>("vector_of_criterion");
}

}  // namespace tormo::extracted
