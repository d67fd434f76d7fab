/*
 * Exposes the taint-marker parser to Python as two functions, with the classes that hold their
 * results. A str goes in as UTF-8 bytes through parse_str, which runs the C++ parser and turns its
 * ParseError into a Python RuntimeError. A whole marker comes back as a name with its register
 * slices and memory ranges, while the memory-range function returns a single range. The result
 * fields are bound read-only, since they describe text that has already been parsed.
 */
#include "python/taint_parser.h"

#include <string>
#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/def.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/str.hpp>

#include "python/py/enumeration.h"
#include "python/py/wrappers.h"
#include "taint/marker_parser.h"

namespace tormo::python {

namespace bp = boost::python;
namespace mp = tormo::taint::marker_parser;

namespace {

// Runs a parser over the UTF-8 bytes of a str, all of them: a NUL inside the text is
// parsed, not taken as its end. A refusal raises RuntimeError with the whole message,
// which quotes the text, NUL bytes included.
template <class Result>
Result parse_str(Result (*parse)(const std::string&), const bp::str& text) {
    // Counts bytes, not characters: a one-character str holding U+00E9 gives 2.
    Py_ssize_t size = 0;
    // The buffer belongs to the str object and lives as long as it does, so it must not be freed
    // here.
    const char* bytes = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (bytes == nullptr) bp::throw_error_already_set();  // lone surrogates
    try {
        // The parser gets its own copy of the bytes, with the length passed explicitly; building
        // the string from the pointer alone would stop at the first NUL.
        return parse(std::string(bytes, static_cast<std::size_t>(size)));
    } catch (const mp::ParseError& error) {
        // Only ParseError is handled here; another C++ exception leaves this function and is
        // translated by Boost.Python.
        const std::string& message = error.message();
        // PyErr_SetString would cut the message at a NUL, so the str is built with its length. If
        // the message is not valid UTF-8 the call returns null, and bp::handle<> then throws with
        // Python's decoding error set in place of the RuntimeError.
        bp::object python_message(bp::handle<>(PyUnicode_FromStringAndSize(message.data(), message.size())));
        // Python takes its own reference to the message, so python_message can drop its one during
        // unwinding.
        PyErr_SetObject(PyExc_RuntimeError, python_message.ptr());
        bp::throw_error_already_set();
        throw;  // not reached
    }
}

// Result is deduced from the parser's signature, so the parser must take a const std::string& and
// return its result by value.
mp::Marker taint_parse_marker(const bp::str& text) { return parse_str(&mp::parse, text); }
mp::MemRange taint_parse_memory_range(const bp::str& text) { return parse_str(&mp::parse_address, text); }

}  // namespace

void register_taint_parser() {
    namespace py = tormo::python::py;
    using mp::MemRange;
    using mp::RegSpan;

    // With begin=0 and end=4 the slice covers bytes 0 to 3, or 0 to 4 when end_included is true.
    // When with_slice is false only the name counts and the bounds are to be ignored.
    bp::class_<RegSpan>("ParserRegisterSlice", "Register slice resulting from parser", bp::init<>())
        .def(py::read_only_field("name", &RegSpan::name, "String: Register name"))
        .def(py::read_only_field("begin", &RegSpan::begin, "Unsigned: first byte of the slice"))
        .def(py::read_only_field("end", &RegSpan::end, "Unsigned: last byte of the slice may be not included"))
        .def(py::read_only_field("with_slice", &RegSpan::with_slice,
                                 "Bool: if false only register name token into account"))
        .def(
            py::read_only_field("end_included", &RegSpan::end_included, "Bool: true if the end included in the slice"));

    py::enumeration<mp::MemType>("ParserAddressType", "The type of the address used in memory range")
        .value("logical", mp::MemType::logical)
        .value("linear", mp::MemType::linear)
        .value("physical", mp::MemType::physical);

    // Having undefined as a member means scripts compare with ParserSegmentRegister.undefined, not
    // with None.
    py::enumeration<mp::SegReg>("ParserSegmentRegister", "Segment registers")
        .value("ds", mp::SegReg::ds)
        .value("cs", mp::SegReg::cs)
        .value("gs", mp::SegReg::gs)
        .value("fs", mp::SegReg::fs)
        .value("es", mp::SegReg::es)
        .value("ss", mp::SegReg::ss)
        .value("undefined", mp::SegReg::undefined);

    // Reaches Python in two ways: as the direct result of taint_parse_memory_range and as an
    // element of a marker's memory list.
    bp::class_<MemRange>("ParserMemoryRange", "Memory range resulting from parser", bp::init<>())
        .def(py::read_only_field("type", &MemRange::type, "ParserAddressType: Type of memory address"))
        .def(py::read_only_field("segment_register", &MemRange::segment_register,
                                 "ParserSegmentRegister: segment register"))
        .def(py::read_only_field("segment_value", &MemRange::segment_value, "Unsigned: segment value "))
        .def(py::read_only_field("offset", &MemRange::offset, "Unsigned long: memory address offset"))
        .def(py::read_only_field("size", &MemRange::size, "Unsigned: memory range size"));

    // The letters of "Register" are transposed in the name scripts know the class by.
    py::register_vector<std::vector<RegSpan>>("vector_of_ParserResgiterSlice");
    py::register_vector<std::vector<MemRange>>("vector_of_ParserMemoryRange");

    using Items = mp::TaintedItems;
    // The C++ members are called only first and second; the Python names tell registers from
    // memories, so swapping the two pointers would mislabel them.
    bp::class_<Items>("ParserTaintedData", "Register slices and memory ranges resulting from parser", bp::init<>())
        .def(py::read_only_field("parser_tainted_registers", &Items::first, "Vector of tainted register slice"))
        .def(py::read_only_field("parser_tainted_memories", &Items::second, "Vector of tainted memory range"));

    using Marker = mp::Marker;
    // The outermost result. A script reaches a register name through
    // marker.parser_tainted_data.parser_tainted_registers[0].name.
    bp::class_<Marker>("ParserMarkerData",
                       "Marker name with its register slices and memory ranges resulting from parser", bp::init<>())
        .def(py::read_only_field("marker_name", &Marker::first, "String: name of marker"))
        .def(py::read_only_field("parser_tainted_data", &Marker::second,
                                 "ParserTaintedData : tainted data for this marker"));

    // The wrapper takes a bp::str, so an argument of another type, such as bytes, is refused with
    // a TypeError before the parser runs.
    bp::def("taint_parse_marker", &taint_parse_marker);
    bp::def("taint_parse_memory_range", &taint_parse_memory_range);
}

}  // namespace tormo::python
