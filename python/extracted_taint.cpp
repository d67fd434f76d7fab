/*
 * Binds a taint to Boost.Python from start to end: the request, the states and changes it yields,
 * the query that selects among them, its progress and its warnings. Four functions register these
 * parts, and register_extracted_taint calls them in turn. RegisterSlice from the request part
 * returns as a map key in the states, and TaintedData returns as an optional for the query. The
 * warnings of a range form one mixed list, which three getters split by kind when Python reads the
 * matching property.
 */
#include "python/extracted_taint.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>

#include "extracted/address.h"
#include "extracted/taint_request.h"
#include "extracted/taint_result.h"
#include "extracted/taint_warning.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

namespace {

using taint::AnalysisInformation;
using taint::LiftingError;
using taint::TaintWarning;
using MarkerSet = std::vector<std::uint64_t>;
using PhysicalMemoryRange = Range<std::uint64_t>;

// Builds an owned std::string, a type Boost.Python converts by itself. The message property,
// __repr__ and __str__ of TaintWarning all use this function, so a change to the text shows in all
// three.
std::string taint_warning_message(const TaintWarning& warning) { return std::string(warning.message()); }

// The warnings of one kind, in order; a warning of that kind with an unknown value, or of no
// kind at all, fails the whole list.
template <class Kind>
std::vector<Kind> warnings_of_kind(const TaintWarningState& state,
                                   std::optional<Kind> (TaintWarning::*as_kind)() const) {
    // Stays empty when no warning is of the requested kind, so Python gets an empty list and not
    // None.
    std::vector<Kind> found;
    for (const TaintWarning& warning : state.warnings) {
        // The condition tests whether the optional holds a value, not the value itself, so a
        // warning whose enumerator is 0 is still kept. An empty optional means another kind and is
        // skipped: from lifting A, forward B, lifting C, the lifting getter returns A, C. The
        // parentheses around warning.*as_kind are needed because a call binds tighter than the
        // member pointer operator.
        if (std::optional<Kind> value = (warning.*as_kind)()) found.push_back(*value);
    }
    // The result is a new vector, detached from the state: editing it in Python leaves
    // state.warnings as it was.
    return found;
}

// Kind is deduced from the return type of the member function passed in, here LiftingError. The
// vector goes back by value, so its class, vector_of_LiftingWarning, must be registered before
// Python reads the property.
std::vector<LiftingError> get_lifting_warnings(const TaintWarningState& state) {
    return warnings_of_kind(state, &TaintWarning::as_lifting_warning);
}

// Picks by the forward enumeration type, so a backward warning with the same number does not
// appear here.
std::vector<AnalysisInformation::Forward> get_forward_tainting_warnings(const TaintWarningState& state) {
    return warnings_of_kind(state, &TaintWarning::as_forward_propagation_warning);
}

// Mirror of the forward getter; both can be read on the same state, and each walks the full
// warning list again on every read.
std::vector<AnalysisInformation::Backward> get_backward_tainting_warnings(const TaintWarningState& state) {
    return warnings_of_kind(state, &TaintWarning::as_backward_propagation_warning);
}

// The three propagation warnings share their names and numbers.
template <class Warning>
void register_propagation_warning(const char* name, const char* doc) {
    // Each instantiation makes a separate Python type. That separation matters to TaintWarning,
    // whose forward and backward constructors can be told apart only by the type of their
    // argument, not by its number. An enumerator added here must exist in every enumeration the
    // template is used with.
    py::enumeration<Warning>(name, doc)
        .value("fpu_access", Warning::fpu_access)
        .value("memory_load_misaligned", Warning::memory_load_misaligned)
        .value("memory_store_misaligned", Warning::memory_store_misaligned);
}

// Registers the input side first: the direction and granularity choices, then the slices and data
// to taint, and last the builder that brings them together.
void register_taint_request() {
    py::enumeration<PropagationDirection>("PropagationDirection", "Direction of the taint")
        .value("forward", PropagationDirection::forward)
        .value("backward", PropagationDirection::backward)
        .value("error", PropagationDirection::error);

    py::enumeration<ResultGranularity>("ResultGranularity", "Granularity of the taint")
        .value("instruction", ResultGranularity::instruction)
        .value("block", ResultGranularity::block)
        .value("range", ResultGranularity::range);

    // The member is called reg because register is a reserved word in C++; Python has no such
    // limit and sees the name register. Scripts depend on the Python name, so the C++ member can
    // be renamed without breaking them.
    bp::class_<RegisterSlice>("RegisterSlice", "Range of bytes of register", bp::init<>())
        .def(py::copied_field("register", &RegisterSlice::reg, "Register of the slice"))
        .def(py::field("slice", &RegisterSlice::slice, "Slice range"));
    py::register_vector<std::vector<RegisterSlice>>("vector_of_RegisterSlice");

    bp::class_<TaintedData>("TaintedData", "Registers and Memories tainted by the taint", bp::init<>())
        .def(py::field("tainted_registers", &TaintedData::tainted_registers, "Vector of register slice"))
        .def(py::field("tainted_memories", &TaintedData::tainted_memories, "Vector of physical memory range"));
    // Keyed by marker name, so one name has one TaintedData, and that entry holds both its
    // register slices and its memory ranges.
    py::register_map<std::map<std::string, TaintedData>>("map_MarkerName_to_TaintedData");

    // Has only the default constructor: a script creates an empty builder and then assigns the
    // range, direction, data and granularity one by one.
    bp::class_<TaintBuilder>("TaintBuilder", "Data needed to create a taint", bp::init<>())
        .def(py::field("tainted_range", &TaintBuilder::tainted_range, "Transition range of the taint"))
        .def(py::field("propagation_direction", &TaintBuilder::propagation_direction, "taint direction"))
        .def(py::field("tainted_data", &TaintBuilder::tainted_data, "Register and memories to taint"))
        .def(py::field("result_granularity", &TaintBuilder::result_granularity,
                       "make taint per instruction, block or range"));
}

// Registers the output side, in which full maps and differences have parallel shapes: both go by
// register slice and by physical range, but a map leads to markers and a difference to markers
// gained and lost.
void register_taint_states_and_changes() {
    // RegisterSlice and PhysicalMemoryRange serve as std::map keys, so both types need an
    // ordering, and entries are held in that order rather than in the order they were inserted.
    py::register_map<std::map<RegisterSlice, MarkerSet>>("map_RegisterSlice_to_MarkerSet");
    py::register_map<std::map<PhysicalMemoryRange, MarkerSet>>("map_PhysicalMemoryRange_to_MarkerSet");

    bp::class_<TaintMap>("TaintMap", "Map tainted data to markers", bp::init<>())
        .def(py::field("tainted_registers", &TaintMap::tainted_registers, "Tainted register slices"))
        .def(py::field("tainted_memories", &TaintMap::tainted_memories, "Tainted memory ranges"));

    // State ids and the transition ids of TaintChange are different cursors: a state describes the
    // taint at a point, a change what one transition did to it.
    bp::class_<TaintState>("TaintState", "The TaintMap at a specified state cursor", bp::init<>())
        .def(py::field("state_id", &TaintState::state_id, "State cursor id of the state"))
        .def(py::field("taint_map", &TaintState::taint_map, "The taint map of the state"));
    py::register_vector<std::vector<TaintState>>("vector_of_TaintState");

    using DiffValue = TaintDiff::Value;
    // The C++ type is nested in TaintDiff, but Python sees it beside TaintDiff under a flat name.
    // If the markers of a slice go from 1, 2 to 2, 3, the value has 3 as gained and 1 as lost, and
    // the unchanged 2 in neither.
    bp::class_<DiffValue>("TaintDiffValue", "A set of gained and lost markers for tainted data", bp::init<>())
        .def(py::read_only_field("gained_markers", &DiffValue::gained_markers, "Marker gained by the tainted date"))
        .def(py::read_only_field("lost_markers", &DiffValue::lost_markers, "Marker lost by the tainted data"));
    py::register_map<std::map<RegisterSlice, DiffValue>>("map_RegisterSlice_to_TaintDiffValue");
    py::register_map<std::map<PhysicalMemoryRange, DiffValue>>("map_PhysicalMemoryRange_to_TaintDiffValue");

    bp::class_<TaintDiff>("TaintDiff", "Difference between two TaintMaps", bp::init<>())
        .def(py::read_only_field("tainted_register_changes", &TaintDiff::tainted_register_changes, "changed registers"))
        .def(py::read_only_field("tainted_memory_changes", &TaintDiff::tainted_memory_changes, "changed memories"));

    // Fields here and in the two difference classes go through read_only_field, unlike those of
    // TaintMap and TaintState, which go through field.
    bp::class_<TaintChange>("TaintChange", "Taint diff at a specified transition cursor", bp::init<>())
        .def(py::read_only_field("transition_id", &TaintChange::transition_id, "Transition cursor id of the chaneg"))
        .def(py::read_only_field("taint_diff", &TaintChange::taint_diff, "Taint diff"));
    py::register_vector<std::vector<TaintChange>>("vector_of_TaintChange");
}

void register_taint_query_and_progress() {
    py::enumeration<TaintQuery::Type>("TaintQueryType", "Type of the query")
        .value("state", TaintQuery::Type::state)
        .value("change", TaintQuery::Type::change)
        .value("warning", TaintQuery::Type::warning)
        .value("slice", TaintQuery::Type::slice);

    py::enumeration<TaintResultOrder>("TaintResultOrder", "Order of taint results")
        .value("taint_order", TaintResultOrder::taint_order)
        .value("reverse_taint_order", TaintResultOrder::reverse_taint_order)
        .value("forward", TaintResultOrder::forward)
        .value("backward", TaintResultOrder::backward);

    // An optional keeps an absent value apart from an empty one, which a bare MarkerSet could not
    // do. The second wraps the TaintedData class bound with the request.
    py::register_optional<MarkerSet>("OptionalMarkerSet");
    py::register_optional<TaintedData>("OptionalTaintedData");

    // type decides how the numbers are read: range and resume_at refer to states or to transitions
    // depending on the query. take_n and resume_at together allow results to be fetched in
    // portions.
    bp::class_<TaintQuery>("TaintQuery", "Define a set of constraints to query the taint result", bp::init<>())
        .def(py::field("type", &TaintQuery::type, "Type of query state or change"))
        .def(py::field("range", &TaintQuery::range, "Range of state/transition of the query"))
        .def(py::field("resume_at", &TaintQuery::resume_at, "Resume result at state/transition of the query"))
        .def(py::field("take_n", &TaintQuery::take_n, "Take only n result from taint results"))
        .def(py::field("markers", &TaintQuery::markers, "Get results only for the requested marker"))
        .def(py::field("tainted_date", &TaintQuery::tainted_date, "Get results only for the requested tainted data"))
        .def(py::field("order", &TaintQuery::order, "Get results ordered according to order"));

    using Status = TaintProgress::Status;
    py::enumeration<Status>("TaintProgressStatus", "Prograss state of the taint")
        .value("not_started", Status::not_started)
        .value("running", Status::running)
        .value("canceled", Status::canceled)
        .value("finished", Status::finished);

    // last_known_state is a position and not a percentage, so a script that wants a ratio has to
    // compare it with the range it asked for.
    bp::class_<TaintProgress>("TaintProgress", "The progress state of the taint", bp::init<>())
        .def(py::read_only_field("status", &TaintProgress::status, "Status of the taint"))
        .def(py::read_only_field("last_known_state", &TaintProgress::last_known_state,
                                 "Last known state handled by the taint"));
}

// Registers the enumerations and their lists first, then the warning class built from them, then
// the state that holds the warnings of a range.
void register_taint_warnings() {
    // LiftingError goes by the name LiftingWarning in Python, and so does its list class.
    py::enumeration<LiftingError>("LiftingWarning", "Lifting warnings")
        .value("data_layout_consistency_bad_state_pointer_type",
               LiftingError::data_layout_consistency_bad_state_pointer_type)
        .value("data_layout_consistency_bad_state_type", LiftingError::data_layout_consistency_bad_state_type)
        .value("data_layout_consistency_state_size_mismatch", LiftingError::data_layout_consistency_state_size_mismatch)
        .value("memory_model_bad_fetch_and_add_signature", LiftingError::memory_model_bad_fetch_and_add_signature)
        .value("memory_model_bad_memory_argument", LiftingError::memory_model_bad_memory_argument)
        .value("memory_model_bad_memory_address_space", LiftingError::memory_model_bad_memory_address_space)
        .value("remill_instruction_not_decoded", LiftingError::remill_instruction_not_decoded)
        .value("remill_instruction_not_lifted", LiftingError::remill_instruction_not_lifted)
        .value("unsupported_non_instruction", LiftingError::unsupported_non_instruction);
    register_propagation_warning<AnalysisInformation::Forward>("ForwardTaintingWarning",
                                                               "Tainting warning for forward taint");
    register_propagation_warning<AnalysisInformation::Backward>("BackwardTaintingWarning",
                                                                "Tainting warning for backward taint");
    py::register_vector<std::vector<LiftingError>>("vector_of_LiftingWarning");
    // These two list names follow the C++ type AnalysisInformation, while the enumerations inside
    // them are called ForwardTaintingWarning and BackwardTaintingWarning in Python.
    py::register_vector<std::vector<AnalysisInformation::Forward>>("vector_of_ForwardAnalysisInformation");
    py::register_vector<std::vector<AnalysisInformation::Backward>>("vector_of_BackwardAnalysisInformation");

    // The binding library tries the constructors from the last one defined: a value of a
    // warning enumeration picks its own, any other integer the code.
    bp::class_<TaintWarning>("TaintWarning", "Represent a taint warning", bp::no_init)
        .def(py::init<std::uint16_t>((bp::arg("warning_code") = TaintWarning::no_warning),
                                     "Construct a warning from warning code.\n\n"
                                     "@param warning_code : uint16 represent the warning"))
        .def(py::init<LiftingError>(bp::arg("lifting_warning"),
                                    "Construct a warning from lifting warning.\n\n"
                                    "@param lifting_warning : lifting warning.\n"))
        .def(py::init<AnalysisInformation::Forward>(bp::arg("taint_warning"),
                                                    "Construct a warning from forward tainting warning.\n\n"
                                                    "@param taint_warning : forward tainting warning.\n"))
        .def(py::init<AnalysisInformation::Backward>(bp::arg("taint_warning"),
                                                     "Construct a warning from backward tainting warning.\n\n"
                                                     "@param taint_warning : backward tainting warning.\n"))
        .add_property("code", &TaintWarning::code, "Uint16 code of the warning")
        .add_property("message", &taint_warning_message, "warning string message")
        .def("__repr__", &taint_warning_message, "warning string message")
        .def("__str__", &taint_warning_message, "warning string message")
        .def(py::pickled());
    py::register_vector<std::vector<TaintWarning>>("vector_of_TaintWarning");

    // warnings holds every kind in one list; the three properties below are computed from it on
    // each read. They have a getter and no setter, so assigning to them from Python raises
    // AttributeError. A script that reads one repeatedly does better to keep the result.
    bp::class_<TaintWarningState>("TaintWarningState", "The warnings that occurred during the taint", bp::init<>())
        .def(py::read_only_field("range", &TaintWarningState::range, "Transition range where the warnings occurred"))
        .def(py::read_only_field("warnings", &TaintWarningState::warnings, "vector of Warning"))
        .add_property("lifting_warnings", &get_lifting_warnings,
                      "Vector of lifting warning occurred in this range during the taint")
        .add_property("forward_tainting_warnings", &get_forward_tainting_warnings,
                      "Vector of taint warning occurred in this range during the forward taint")
        .add_property("backward_tainting_warnings", &get_backward_tainting_warnings,
                      "Vector of taint warning occurred in this range during the backward taint");
    py::register_vector<std::vector<TaintWarningState>>("vector_of_TaintWarningState");
}

}  // namespace

// Call once, during module initialisation. A second call would register the same C++ types again,
// and Boost.Python answers that with a warning and ignores the later to-Python converters.
void register_extracted_taint() {
    register_taint_request();
    register_taint_states_and_changes();
    register_taint_query_and_progress();
    register_taint_warnings();
}

}  // namespace tormo::extracted
