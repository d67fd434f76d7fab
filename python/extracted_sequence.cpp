/*
 * Binds executed code to Boost.Python at three levels: a sequence of instructions, a single
 * instruction, and one occurrence of a sequence inside a run. The occurrence carries the sequence
 * itself along with its place in the run and its bug flags. Lists exist for all three, and a map
 * groups occurrences under a numeric node id. The classes print through operator<<.
 */
#include "python/extracted_sequence.h"

#include <cstdint>
#include <map>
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

void register_extracted_sequence() {
    // size counts bytes, not instructions, so address plus size gives the first address after the
    // sequence: 0x1000 with size 16 ends before 0x1010.
    bp::class_<mini_sequence>("mini_sequence", "Sequence of instructions.", bp::init<>())
        .def(py::field("address", &mini_sequence::address, "Address of the sequence -> VirtualAddress"))
        .def(py::field("size", &mini_sequence::size, "Size of the sequence in bytes -> integer"))
        .def(
            py::field("annotations", &mini_sequence::annotations, "Annotations added to this sequence -> list(string)"))
        .def(bp::self_ns::repr(bp::self));

    py::register_vector<std::vector<mini_sequence>>("vector_of_mini_sequence");

    bp::class_<instruction>("instruction", "Represents an instruction.", bp::init<>())
        .def(py::field("exception", &instruction::exception,
                       "Exception message of the transition, if applicable -> string"))
        .def(py::field("offset", &instruction::offset, "Offset of the instruction if memory -> integer"))
        .def(py::field("prefixes", &instruction::prefixes, "Prefixes of the instruction -> string"))
        .def(py::field("mnemonic", &instruction::mnemonic, "Mnemonic of the instruction -> string"))
        .def(
            py::field("operands", &instruction::operands, "Operands of the instruction, if applicable -> list(string)"))
        .def(py::field("raw_instruction", &instruction::raw_instruction, "Raw instruction bytes."))
        .def(bp::self_ns::repr(bp::self));

    py::register_vector<std::vector<instruction>>("vector_of_instruction");

    // run_id and index together tell where the sequence was executed. has_bug and
    // children_have_bugs are separate fields, and setting one from Python does not update the
    // other.
    bp::class_<sequence_in_run>("sequence_in_run", "Represents a sequence inside a run.", bp::init<>())
        .def(py::field("run_id", &sequence_in_run::run_id, "Run index -> int"))
        .def(py::field("index", &sequence_in_run::index, "Sequence index -> int"))
        .def(py::field("sequence", &sequence_in_run::sequence, "Sequence -> mini_sequence"))
        .def(py::field("trace_infos", &sequence_in_run::trace_infos, "Trace information of the sequence"))
        .def(py::field("has_bug", &sequence_in_run::has_bug, "Sequence bug status -> bool"))
        .def(py::field("children_have_bugs", &sequence_in_run::children_have_bugs,
                       "Childrens sequences bug status -> bool"))
        .def(bp::self_ns::repr(bp::self));

    py::register_vector<std::vector<sequence_in_run>>("vector_of_sequence_in_run");
    // The key is a plain 64-bit integer, so Python looks a node up by int. Each value is the same
    // vector type as the list registered just above, which is what lets a looked-up entry reach
    // Python as that list class. Node ids are held in ascending order.
    py::register_map<std::map<std::uint64_t, std::vector<sequence_in_run>>>(
        "map_machines::sequence_node_id_to_std::vector<sequence_in_run>");
}

}  // namespace tormo::extracted
