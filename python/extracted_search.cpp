/*
 * Binds both ends of a search to Boost.Python: the request with its criteria and limits, and the
 * result with its matching items. The request's limits and the result's remaining_range belong
 * together, since a search that stops at a limit reports there what it did not check. The repr of
 * each class streams the object through operator<<.
 */
#include "python/extracted_search.h"

#include <vector>

#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "extracted/search.h"
#include "python/py/wrappers.h"
#include "python/text_forms.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

// A request can be built empty and filled through its fields, or from filters. Passing only a list
// leaves need_all at true, so two filters must both match; passing False as well lets either one
// match. Both filter constructors convert criterion values at call time, so that type needs its
// converter registered before a script calls them.
void register_extracted_search() {
    // The two argument lists share no type, so a call matches one constructor at most.
    bp::class_<search_request>("search_request", "Criteria for a search.", bp::init<>())
        .def(py::init<std::vector<criterion>, bool>(
            (bp::arg("self"), bp::arg("filters"), bp::arg("need_all") = true),
            "Create a search request from the list of filters.\n\n"
            "@param filters A list of filters to add to the search initially\n"
            "@param need_all True if you need all criteria (AND), False for an OR\n"))
        .def(py::init<criterion>((bp::arg("self"), bp::arg("filter")),
                                 "Create search request from one filter.\n\n"
                                 "@param filter The filter to use for the search"))
        .def(py::field("criteria", &search_request::criteria, "Criteria -> list(criterion)"))
        .def(py::field("need_all", &search_request::need_all,
                       "If true, all criteria need to match (AND), else any criteria need to match (OR) -> bool"))
        .def(py::field("max_results", &search_request::max_results,
                       "Maximum number of results to return. 0 for infinite. -> int"))
        .def(py::field("max_sequences", &search_request::max_sequences,
                       "Maximum number of sequences to check. 0 for infinite. Acts on top of the range."))
        .def(bp::self_ns::repr(bp::self));

    bp::class_<search_item>("search_item", "Single result of a search.", bp::init<>())
        .def(py::field("transition_id", &search_item::transition_id, "Transition id of the result -> int"))
        .def(py::field("pc", &search_item::pc, "Program Counter at the result (rip) -> int"))
        .def(py::field("asid", &search_item::asid, "Address Space IDentifier at the result (cr3)-> int"))
        .def(bp::self_ns::repr(bp::self));

    // Gives Python a class for the C++ vector of items, the form in which a result's matches are
    // documented.
    py::register_vector<std::vector<search_item>>("vector_of_search_item");

    // An empty content alone does not prove that nothing matches: remaining_range has to be looked
    // at too, as a limit may have ended the search before the whole range was checked.
    bp::class_<search_result>("search_result", "Result of a search.", bp::init<>())
        .def(py::field("content", &search_result::content, "Matching items -> list(search_item)"))
        .def(py::field("remaining_range", &search_result::remaining_range, "Range not checked due to a reached limit"))
        .def(bp::self_ns::repr(bp::self));
}

}  // namespace tormo::extracted
