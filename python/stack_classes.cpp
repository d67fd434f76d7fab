/*
 * Binds the stack-event types to Python: enumerations for the kinds, value classes for the
 * records, and lists of frames and events. The classes nest: a StackEvent holds a frame and an
 * enter/leave record, a StackFrame holds its start and end events, and a StackChildrenResult holds
 * a page of frames with a cursor. Class-typed members are bound through py::field, so Python
 * reaches them as references into their owner and a write to a nested field lands in the outer
 * object. All of it is done by one function that keeps no state of its own and is meant to run
 * once in the process.
 */
#include "python/stack_classes.h"

#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>

#include "capnp/client/src/stack_events.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;
namespace stack = network::stack_events;
namespace wire = network::gen::stack_events;

// A second call would register the same C++ types again, which fails the import under
// warnings-as-errors. Within a class the order of the py::field lines matters too: it is the order
// in which the IPython display writes the fields.
void register_extracted_stack() {
    // The strings are the member names scripts use, as in StackEventKind.FrameStart, so renaming
    // one breaks scripts even though the C++ enumerator is unchanged.
    py::enumeration<stack::EventKind>("StackEventKind", "kind of a stack event")
        .value("FrameStart", stack::EventKind::FrameStart)
        .value("FrameEnd", stack::EventKind::FrameEnd)
        .value("StackEnter", stack::EventKind::StackEnter)
        .value("StackLeave", stack::EventKind::StackLeave);

    // Binds the wire enumeration directly, with no translation step, so a new enumerator there
    // needs a line here to have a name in Python.
    py::enumeration<wire::FrameStartType>("StackFrameStartType", "type of a stack frame start event")
        .value("Call", wire::FrameStartType::CALL)
        .value("Interrupt", wire::FrameStartType::INTERRUPT)
        .value("Manual", wire::FrameStartType::MANUAL)
        .value("Damaged", wire::FrameStartType::DAMAGED)
        .value("Unknown", wire::FrameStartType::UNKNOWN);

    // A separate type from the start enumeration: both have a Manual, but the two belong to
    // different Python classes.
    py::enumeration<wire::FrameEndType>("StackFrameEndType", "type of a stack frame end event")
        .value("Explicit", wire::FrameEndType::EXPLICIT)
        .value("Manual", wire::FrameEndType::MANUAL)
        .value("AfterTrace", wire::FrameEndType::AFTER_TRACE);

    using Start = stack::FrameStartEvent;
    // The first field also binds `_repr_pretty_`, and each later one is appended to the same
    // record, so the display begins StackFrameStartEvent(id=..., stack_id=... and goes on in this
    // order.
    bp::class_<Start>("StackFrameStartEvent", "Structure containing information about a stack frame start event",
                      bp::init<>())
        .def(py::field("id", &Start::id, "The id of the event -> integer"))
        .def(py::field("stack_id", &Start::stack_id, "The id of the stack associated with the event -> integer"))
        .def(py::field("type", &Start::type, "The type of the event -> StackFrameStartType"))
        .def(py::field("transition_id", &Start::transition_id, "The transition id of the event -> Optional[integer]"))
        .def(py::field("trampoline_transition_id", &Start::trampoline_transition_id,
                       "The transition id of the trampoline -> Optional[integer]"));

    // The end event's docstring is the start event's, as the classes have always shown it.
    using End = stack::FrameEndEvent;
    // An end event points to its start by id, through frame_start_id, and has no id field of its
    // own.
    bp::class_<End>("StackFrameEndEvent", "Structure containing information about a stack frame start event",
                    bp::init<>())
        .def(py::field("frame_start_id", &End::frame_start_id,
                       "The id of the start associated with this event -> integer"))
        .def(py::field("stack_id", &End::stack_id, "The id of the stack associated with the event -> integer"))
        .def(py::field("type", &End::type, "The type of the event -> StackFrameEndType"))
        .def(py::field("transition_id", &End::transition_id, "The transition id of the event -> Optional[integer]"));

    using EnterLeave = stack::StackEnterLeaveEvent;
    // One class serves both directions; whether the stack was entered or left is told by the kind
    // of the StackEvent around it, as no field here says so.
    bp::class_<EnterLeave>("StackEnterLeaveEvent", "Structure containing information about a stack enter/leave event",
                           bp::init<>())
        .def(py::field("id", &EnterLeave::id, "The id of the event -> integer"))
        .def(py::field("stack_id", &EnterLeave::stack_id, "The id of the stack associated with the event -> integer"))
        .def(py::field("transition_id", &EnterLeave::transition_id, "The transition id of the event -> integer"));

    using Frame = stack::Frame;
    // The parent is given by the id of its start event, not as a nested frame, so a caller walking
    // up the tree has to look that frame up itself.
    bp::class_<Frame>("StackFrame", "Structure containing information about a stack frame", bp::init<>())
        .def(py::field("first_context_id", &Frame::first_context_id,
                       "The first context where the frame or one of its children was executed -> integer"))
        .def(py::field("last_context_id", &Frame::last_context_id,
                       "The last context where the frame or one of its children was executed -> integer"))
        .def(py::field("first_executed_context_id", &Frame::first_executed_context_id,
                       "The first context where the frame was executed -> integer"))
        .def(py::field("start", &Frame::start, "The start event associated with the frame -> StackFrameEndEvent"))
        .def(py::field("end", &Frame::end, "The end event associated with the frame-> StackFrameEndEvent"))
        .def(py::field("parent_frame_start_id", &Frame::parent_frame_start_id,
                       "The ID of the frame start event of its parent -> Optional[integer]"));

    // Frames are compared with `==` and copied in and out by the list, so a field added to the
    // frame should take part in its comparison as well.
    py::register_vector<std::vector<Frame>>("vector_of_StackFrame");

    using Event = stack::Event;
    // Both frame and stack_event are attributes whatever the kind, so a script reads kind first to
    // know which of the two describes the event.
    bp::class_<Event>("StackEvent", "Structure containing information about a stack event", bp::init<>())
        .def(py::field("kind", &Event::kind, "The kind of event -> StackEventKind"))
        .def(py::field("frame", &Event::frame, "The frame associated with the event -> StackFrame"))
        .def(py::field("stack_event", &Event::stack_event, "The stack enter/leave event -> StackEnterLeaveEvent"));

    // A list of another element type is another C++ type, so it needs this registration besides
    // the one for frames.
    py::register_vector<std::vector<Event>>("vector_of_StackEvent");

    using Children = stack::StackEvents::ChildrenResult;
    // One page of a longer answer: the frames come with an optional cursor, which is what the
    // caller hands back to continue from where this page stopped.
    bp::class_<Children>("StackChildrenResult", "Structure containing the result of a retrieve of children",
                         bp::init<>())
        .def(py::field("frames", &Children::frames, "The children frames -> List[StackFrame]"))
        .def(py::field("next_cursor", &Children::next_cursor,
                       "The cursor to use to retrive the next results -> Optional[ChildrenCursor]"));
}

}  // namespace tormo::extracted
