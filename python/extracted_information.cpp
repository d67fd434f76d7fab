/*
 * Binds to Python a sequence together with its decoded instructions, plus a list of such pairs.
 * Both fields hold objects of other bound types, whose converters must be registered by the time a
 * script reads them.
 */
#include "python/extracted_information.h"

#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "extracted/sequence.h"
#include "python/py/wrappers.h"
#include "python/text_forms.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

void register_extracted_information() {
    // The repr needs a stream operator for this type, visible at this point.
    bp::class_<sequence_instructions>("sequence_instructions", "Represents a sequence with its instructions.",
                                      bp::init<>())
        .def(py::field("sequence", &sequence_instructions::sequence, "Sequence -> sequence_in_run"))
        .def(py::field("instructions", &sequence_instructions::instructions,
                       "Instructions the sequence -> list(instruction)"))
        .def(bp::self_ns::repr(bp::self));

    py::register_vector<std::vector<sequence_instructions>>("vector_of_sequence_instructions");
}

}  // namespace tormo::extracted
