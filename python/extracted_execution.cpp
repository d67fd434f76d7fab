/*
 * Gives Python the two ways to name a place in a recorded run: a single point and a range counted
 * in sequences or instructions. Constructors accept a run name or leave it out for the main run,
 * and defaults fill in the rest. The sign of the instruction index decides how a range is read:
 * negative means its count is in sequences, otherwise in instructions of one sequence. The hash
 * functions sit in the namespace of the types so that argument-dependent lookup finds them, while
 * the text helpers stay private.
 */
#include "python/extracted_execution.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "extracted/execution.h"
#include "python/py/operators.h"
#include "python/py/wrappers.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

// The hashes of py::equality, over what each operator== compares.
std::size_t hash_value(const execution_point& point) {
    // The tuple holds references, so the run name is not copied. Python needs equal objects to
    // hash equally, so a field that operator== ignores must stay out of this list.
    return boost::hash_value(std::tie(point.run_name, point.sequence_identifier, point.instruction_index));
}

// Hashes the four stored fields, not the positions covered. Two ranges that differ only in a count
// of 0 or 1 print the same text, yet they feed different values into the hash.
std::size_t hash_value(const execution_range& range) {
    return boost::hash_value(std::tie(range.run_name, range.sequence_identifier, range.instruction_index, range.range));
}

namespace {

// Shared docstring for valid() of both the point and the range class, so a change to its wording
// shows up in both.
constexpr const char* valid_doc =
    "Returns true if the execution point is valid.\n\n"
    "The execution point is only tested for its validity against the sequence identifier. More precisely, this "
    "function returns true if the sequence identifier is not the root sequence identifier.\n";

// "execution_point([run@sequence:instruction])"; the instruction only when it is not
// negative, the brackets only for a valid point.
std::string execution_point_repr(const execution_point& point) {
    std::ostringstream out;
    out << "execution_point(";
    // An invalid point skips the whole bracket and prints as "execution_point()", which hides its
    // run name and index.
    if (point.valid()) {
        out << "[" << point.run_name << "@" << point.sequence_identifier;
        // Zero is a real index and is printed: run "main", sequence 7, index 0 gives "[main@7:0]",
        // while index -1 gives "[main@7]".
        if (point.instruction_index >= 0) out << ":" << point.instruction_index;
        out << "]";
    }
    out << ")";
    return out.str();
}

// Names the last position inside the range ("@5-7", "@5:2-4"), unlike end(), which
// names the first one after it. The last position is computed in unsigned 64-bit
// arithmetic and wraps.
std::string execution_range_repr(const execution_range& range) {
    std::ostringstream out;
    out << "execution_range(";
    // Same rule as for a point: an invalid range prints as "execution_range()", whatever its
    // count.
    if (range.valid()) {
        out << "[" << range.run_name << "@" << range.sequence_identifier;
        // Chooses the unit of the count. From index 0 upwards the suffix extends the instruction
        // index, below zero it extends the sequence identifier.
        if (range.instruction_index >= 0) {
            out << ":" << range.instruction_index;
            // Index 2 with a count of 4 prints ":2-5", since 2 + 4 - 1 = 5. A count of 0 or 1 adds
            // no suffix, which also keeps a count of 0 from naming the instruction before the
            // start.
            if (range.range > 1) out << "-" << static_cast<std::uint64_t>(range.instruction_index) + range.range - 1;
        } else if (range.range > 1) {
            // Addition binds tighter than the stream operator, so the sum is formed first:
            // sequence 10 with a count of 4 prints "@10-13".
            out << "-" << range.sequence_identifier + range.range - 1;
        }
        out << "]";
    }
    out << ")";
    return out.str();
}

}  // namespace

// Boost.Python tries overloads from the last registered to the first, so a new constructor that
// accepts the same arguments as an existing one would take over its calls.
void register_extracted_execution() {
    // The third argument after a run name is the instruction index here, but the count in
    // execution_range. With the run name left out, execution_point(7) becomes sequence 7,
    // instruction 0.
    bp::class_<execution_point>("execution_point", "Execution point inside a trace.", bp::init<>())
        .def(py::init<std::string, std::uint64_t, std::int32_t>(
            (bp::arg("run_name"), bp::arg("sequence_identifier"), bp::arg("instruction_index")),
            "Create an execution point of the specified run point.\n\n"
            "@param run_name The name of the referenced run\n"
            "@param sequence_identifier Index of the sequence inside the run\n"
            "@param instruction_index 0-based index of the instruction inside the sequence"))
        .def(py::init<std::uint64_t, std::int32_t>(
            (bp::arg("sequence_identifier"), bp::arg("instruction_index") = 0),
            "Create an execution point of the point for the main run.\n\n"
            "@param sequence_identifier Index of the sequence inside the main run\n"
            "@param instruction_index 0-based index of the instruction inside the sequence"))
        .def(py::field("run_name", &execution_point::run_name, "Name of the run -> integer"))
        .def(py::field("sequence_identifier", &execution_point::sequence_identifier, "Sequence identifier -> integer"))
        .def(py::field("instruction_index", &execution_point::instruction_index, "Instruction index -> integer"))
        .def(py::ordering_operators())
        .def("valid", &execution_point::valid, valid_doc)
        .def("__repr__", &execution_point_repr);

    // The points in this list carry the ordering operators bound above, unlike ranges, which bind
    // only equality and inequality.
    py::register_vector<std::vector<execution_point>>("vector_of_execution_point");

    // The defaults select one whole sequence: execution_range("r", 5) passes "r", 5, 1, -1 to C++.
    // With integers alone, two arguments are sequence and count, and a third is the instruction
    // index. Keyword names may include self, because Boost.Python matches them to the parameters
    // from the right.
    bp::class_<execution_range>("execution_range", "An range of sequences or instructions inside an execution.",
                                bp::init<>())
        .def(py::init<std::string, std::uint64_t, std::uint64_t, std::int32_t>(
            (bp::arg("self"), bp::arg("run_name"), bp::arg("sequence_identifier"), bp::arg("range") = 1,
             bp::arg("instruction_index") = -1),
            "Create an execution range from the specified arguments.\n\n"
            "@param run_name The name of the referenced run\n"
            "@param range Number of sequences or instructions in the range\n"
            "@param sequence_identifier Index of the sequence inside the run\n"
            "@param instruction_index 0-based index of the instruction inside the sequence\n"))
        .def(py::init<std::uint64_t, std::uint64_t, std::int32_t>(
            (bp::arg("self"), bp::arg("sequence_identifier"), bp::arg("range"), bp::arg("instruction_index")),
            "Create an instruction-based execution range from the specified arguments (begins at the specified "
            "sequence/instruction and end after 'range' instructions).\n\n"
            "@param range Number of sequences or instructions in the range\n"
            "@param sequence_identifier Index of the sequence inside the main run\n"
            "@param instruction_index 0-based index of the instruction inside the sequence\n"))
        .def(py::init<std::uint64_t, std::uint64_t>(
            (bp::arg("self"), bp::arg("sequence_identifier"), bp::arg("range") = 1),
            "Create a sequence-based execution range from the specified arguments (begins at the first instruction "
            "of the specified sequence and end at the beginning of 'sequence_identifier' + 'range'.\n\n"
            "@param sequence_identifier Index of the sequence inside the main run\n"
            "@param range Number of sequences in the range\n"))
        .def(py::field("run_name", &execution_range::run_name, "Name of the run -> string"))
        .def(py::field("sequence_identifier", &execution_range::sequence_identifier, "Sequence identifier -> int"))
        .def(py::field("instruction_index", &execution_range::instruction_index,
                       "Instruction index in the sequence, -1 if referencing the whole sequence -> int"))
        .def(py::field("range", &execution_range::range,
                       "The range of values. Either an instruction range if instruction_index_ is positive, or a "
                       "sequence range -> int"))
        .def("begin", &execution_range::begin, "Returns the start execution point of this range")
        .def("end", &execution_range::end, "Returns the end execution point of this range")
        .def(py::equality())
        .def(bp::self != bp::self)
        .def("valid", &execution_range::valid, valid_doc)
        .def("__repr__", &execution_range_repr);

    // List type for ranges, separate from the list of points: a range does not convert to a point,
    // and begin() or end() has to be called to get one.
    py::register_vector<std::vector<execution_range>>("vector_of_execution_range");
}

}  // namespace tormo::extracted
