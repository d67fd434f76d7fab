/*
 * Hands Boost.Python one class per C++ value struct and ties each Python property to one data
 * member. The four functions keep no state of their own: they add to Boost.Python's process-wide
 * converter registry and to the scope that is current when they are called, and none uses what
 * another registers. A member's C++ type is looked up in that registry when a script reads the
 * property, so enumerations and lists are registered beside the structs that need them. The Python
 * names are the strings given here, so renaming a C++ member leaves scripts alone while editing a
 * string changes their interface.
 */
#include "python/feature_classes.h"

#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>

#include "capnp/client/src/filter.h"
#include "capnp/client/src/memory_history.h"
#include "capnp/client/src/search_in_memory.h"
#include "capnp/client/src/trace.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"

namespace bp = boost::python;
namespace py = tormo::python::py;

namespace tormo::network::search_in_memory {

void register_capnp_search_in_memory() {
    using namespace event;
    // New and FirstAccess expose the same four members yet stay two classes, so a script can tell
    // the events apart by type even when their values are equal.
    bp::class_<New>("NewEvent", "Event that occurs when a new match is written", bp::init<>())
        .def(py::read_only_field("match_id", &New::match_id))
        .def(py::read_only_field("transition_id", &New::transition_id))
        .def(py::read_only_field("start_address", &New::start_address))
        .def(py::read_only_field("virtual_address", &New::virtual_address));

    bp::class_<FirstAccess>("FirstAccessEvent", "Event that occurs when a new match is read", bp::init<>())
        .def(py::read_only_field("match_id", &FirstAccess::match_id))
        .def(py::read_only_field("transition_id", &FirstAccess::transition_id))
        .def(py::read_only_field("start_address", &FirstAccess::start_address))
        .def(py::read_only_field("virtual_address", &FirstAccess::virtual_address));

    // Carries access_offset and access_size where the two classes above carry start_address. A
    // script that needs both has to join events on match_id, which every event class here exposes.
    bp::class_<Access>("AccessEvent", "Event that occurs when an existing match is accessed", bp::init<>())
        .def(py::read_only_field("match_id", &Access::match_id))
        .def(py::read_only_field("transition_id", &Access::transition_id))
        .def(py::read_only_field("access_offset", &Access::access_offset))
        .def(py::read_only_field("access_size", &Access::access_size))
        .def(py::read_only_field("virtual_address", &Access::virtual_address));

    // Neither a start address nor an access extent is exposed for this one, so match_id is the
    // link to the earlier events of the same match.
    bp::class_<Del>("DelEvent", "Event that occurs when an existing match is overwritten", bp::init<>())
        .def(py::read_only_field("match_id", &Del::match_id))
        .def(py::read_only_field("transition_id", &Del::transition_id))
        .def(py::read_only_field("virtual_address", &Del::virtual_address));

    // One class for the four, so that a search's events make one table.
    py::enumeration<Kind>("SearchEventKind", "Kind of an event of a search in memory")
        .value("new", Kind::new_match)
        .value("first_access", Kind::first_access)
        .value("access", Kind::access)
        .value("deletion", Kind::deletion);

    // All members are exposed whatever the kind, so a script has to read kind before it trusts the
    // others. For a deletion, for example, only match_id, transition_id and virtual_address say
    // something: start_address, access_offset and access_size are not set for it.
    bp::class_<Any>("SearchEvent",
                    "Event of a search in memory, of any kind: a new match written (new), a match read that the "
                    "search did not know (first_access), a known match read (access) or overwritten (deletion). "
                    "start_address is set for new and first_access events, access_offset and access_size for "
                    "access events.",
                    bp::init<>())
        .def(py::read_only_field("kind", &Any::kind))
        .def(py::read_only_field("match_id", &Any::match_id))
        .def(py::read_only_field("transition_id", &Any::transition_id))
        .def(py::read_only_field("start_address", &Any::start_address))
        .def(py::read_only_field("access_offset", &Any::access_offset))
        .def(py::read_only_field("access_size", &Any::access_size))
        .def(py::read_only_field("virtual_address", &Any::virtual_address));

    // Without a registered class for the vector, a bound function that returns one would raise
    // TypeError on conversion. Of the event types, only the combined one gets a list class here.
    py::register_vector<std::vector<Any>>("vector_of_SearchEvent");
}

}  // namespace tormo::network::search_in_memory

namespace tormo::network::memhist {

void register_capnp_memory_history() {
    using Operation = MemoryAccess::Operation;
    // Nested in MemoryAccess in C++, but registered under a flat name: no class scope is opened,
    // so Operation stands beside MemoryAccess in Python. An Arrow column of this enumeration takes
    // its texts from these names too.
    py::enumeration<Operation>("Operation", "Operation type of a memory access")
        .value("unknown", Operation::unknown)
        .value("read", Operation::read)
        .value("write", Operation::write)
        .value("execute", Operation::execute);

    // The operation property returns a value of the enumeration registered just above; reading it
    // would fail if that registration were dropped.
    bp::class_<MemoryAccess>("MemoryAccess", "A memory access from the memory history", bp::init<>())
        .def(py::read_only_field("row_id", &MemoryAccess::row_id))
        .def(py::read_only_field("transition", &MemoryAccess::transition))
        .def(py::read_only_field("physical_address", &MemoryAccess::physical_address))
        .def(py::read_only_field("virtual_address", &MemoryAccess::virtual_address))
        .def(py::read_only_field("size", &MemoryAccess::size))
        .def(py::read_only_field("operation", &MemoryAccess::operation));

    py::register_vector<std::vector<MemoryAccess>>("vector_of_MemoryAccess");

    // There are three states, so code that branches on an order can't take "not ascending" to mean
    // descending.
    py::enumeration<Order>("Order", "Order value ")
        .value("unordered", Order::unordered)
        .value("ascending", Order::ascending)
        .value("descending", Order::descending);
}

}  // namespace tormo::network::memhist

namespace tormo::network::trace {

void register_capnp_trace() {
    using Mode = TransitionData::Mode;
    // A32 and T32 each appear under both an AArch64 and an AArch32 prefix. A script that looks for
    // T32 code on either must test two values, AArch64_T32 and AArch32_T32.
    py::enumeration<Mode>("Mode", "Mode of a transition")
        .value("x86_64", Mode::x86_64)
        .value("x86_32", Mode::x86_32)
        .value("x86_16", Mode::x86_16)
        .value("AArch64_A64", Mode::AArch64_A64)
        .value("AArch64_A32", Mode::AArch64_A32)
        .value("AArch64_T32", Mode::AArch64_T32)
        .value("AArch32_A32", Mode::AArch32_A32)
        .value("AArch32_T32", Mode::AArch32_T32);

    // Both descriptions are exposed whatever is_instruction holds; the binding does not choose
    // between them, so the script has to.
    bp::class_<TransitionData>("TransitionData", "Data of a transition in the trace", bp::init<>())
        .def(py::read_only_field("pc", &TransitionData::pc))
        .def(py::read_only_field("is_instruction", &TransitionData::is_instruction))
        .def(py::read_only_field("mode", &TransitionData::mode))
        .def(py::read_only_field("data", &TransitionData::data))
        .def(py::read_only_field("instruction_description", &TransitionData::instruction_description))
        .def(py::read_only_field("exception_description", &TransitionData::exception_description));
}

}  // namespace tormo::network::trace

namespace tormo::network::filter {

void register_capnp_filter() {
    py::enumeration<RingFilterPolicy>("RingFilterPolicy", "Ring policy to filter")
        .value("AllRings", RingFilterPolicy::AllRings)
        .value("R3Only", RingFilterPolicy::R3Only)
        .value("R0Only", RingFilterPolicy::R0Only);

    // Both bounds are passed through as the C++ struct holds them, with no check or reordering at
    // this level.
    bp::class_<FilterRange>("FilterRange", "A filter range", bp::init<>())
        .def(py::read_only_field("begin", &FilterRange::begin))
        .def(py::read_only_field("end", &FilterRange::end));

    py::register_vector<std::vector<FilterRange>>("vector_of_FilterRange");
}

}  // namespace tormo::network::filter
