/*
 * Builds the Python classes of the plain data that queries take and give back: byte buffers and
 * maps, ranges, memory history, log entries, strings, the framebuffer and scenario events. One
 * public function runs the private registration groups in turn, and the classes they create mostly
 * expose fields. Both the memory history and the strings queries work in pages: a script fills in
 * a query, receives a result holding a resume key, and puts that key into its next query.
 * Boost.Python keeps its converters by C++ type for the whole process, so a type that serves two
 * purposes gets a second name for one class, not a second class.
 */
#include "python/extracted_classes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>
#include <boost/python/scope.hpp>

#include "extracted/address.h"
#include "extracted/memory_history.h"
#include "extracted/paging.h"
#include "extracted/running_context.h"
#include "extracted/search.h"
#include "extracted/server.h"
#include "extracted/string.h"
#include "python/py/byte_list.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"
#include "python/text_forms.h"

namespace tormo::extracted {

namespace bp = boost::python;
namespace py = tormo::python::py;

namespace {

using MemoryHistoryQuery = PartialQuery<MemoryHistoryResumeKey>;
using MemoryHistoryResult = PartialResult<memory_access, MemoryHistoryResumeKey>;
using StringsResult = PartialResult<String, StringsResumeKey>;

// The paging members that both strings queries inherit.
struct strings_query_paging : bp::def_visitor<strings_query_paging> {
    // class_::def calls visit when it is handed a def_visitor, with the class being defined.
    // wrapped_type then gives the C++ query type, so the same code serves StringsContainQuery and
    // StringsRangeQuery, and would serve another query with the same two members.
    template <class Class>
    void visit(Class& cls) const {
        using Query = typename Class::wrapped_type;
        // In C++, &Query::take has the type of a pointer into the base class that declares take,
        // even when it is written through Query. member_of turns it into a pointer into Query, so
        // that Python's self is looked up as the registered query class and not as the base, which
        // has no Python class here.
        cls.def(py::field("take", py::member_of<Query>(&Query::take), "Number of elements to take. -> int"))
            .def(py::field("starting_key", py::member_of<Query>(&Query::starting_key),
                           "Starting key of the query. The query results should start from the key.-> "
                           "StringsResumeKey"));
    }
};

// The Python names spell out C++ types, and those with "::" in them are not valid identifiers: a
// script can reach such a class only through getattr on the module.
void register_basic_wrappers() {
    py::register_map<std::map<std::uint64_t, std::string>>("map_std::uint64_t_to_std::string");
    py::register_map<std::map<std::int32_t, std::string>>("map_int_to_std::string");
    py::register_map<std::map<std::string, std::uint64_t>>("map_std::string_to_std::size_t");
    py::register_map<std::map<std::string, register_category>>("map_std::string_to_register_category");

    // register_vector returns the class it creates, which lets the two conversions be added to the
    // byte vector alone. They are properties, so a script reads data.to_string without
    // parentheses, and the getter runs again on each read; keep the result in a variable when it
    // is used in a loop.
    py::register_vector<std::vector<std::uint8_t>>("vector_of_unsigned_char")
        .add_property("to_string", &vec_as_str, "the raw buffer as a string")
        .add_property("to_bytearray", &vec_as_byte_arr, "the raw buffer as a bytearray python object");
}

// Range is a template, and each instance is a separate C++ type with its own Python class: a
// UInt8Range is not accepted where a UInt64Range is expected, even if both hold the same numbers.
void register_ranges() {
    bp::class_<Range<std::uint8_t>>("UInt8Range", "Range of u8", bp::init<>())
        .def(py::field("begin", &Range<std::uint8_t>::begin))
        .def(py::field("end", &Range<std::uint8_t>::end));
    py::register_optional<std::uint64_t>("OptionalUInt64");
    py::register_optional<Range<std::uint8_t>>("OptionalUInt8Range");

    // Physical memory ranges are ranges of u64 under a second name.
    bp::scope().attr("PhysicalMemoryRange") =
        bp::class_<Range<std::uint64_t>>("UInt64Range", "Range of u64", bp::init<>())
            .def(py::field("begin", &Range<std::uint64_t>::begin))
            .def(py::field("end", &Range<std::uint64_t>::end));
    // This binds a second name to the class object that register_vector returns, as is done for
    // the range itself. Both names are therefore the same class, isinstance works with either, and
    // the type shows itself as vector_of_UInt64Range. A second registration for the same C++ type
    // would compete for its converter.
    bp::scope().attr("vector_of_PhysicalMemoryRange") =
        py::register_vector<std::vector<Range<std::uint64_t>>>("vector_of_UInt64Range");
    py::register_optional<Range<std::uint64_t>>("OptionalUInt64Range");
}

// To read a history in pages, a script sets take and direction, runs the query, then copies
// resume_key of the result into starting_point of the next query. With take at 100, each round
// gives at most 100 accesses.
void register_memory_history_query() {
    // A resume position is a transition together with a database row, because one transition can
    // make several accesses and its number alone could not tell where a page ended. has_row_id
    // says whether the key is defined at all.
    bp::class_<MemoryHistoryResumeKey>("MemoryHistoryResumeKey", "Key to continue a memory history query.",
                                       bp::init<>())
        .def(py::field("has_row_id", &MemoryHistoryResumeKey::has_row_id, "Whether or not this key is defined."))
        .def(py::field("transition_id", &MemoryHistoryResumeKey::transition_id,
                       "ID of the first transition to search for (included). -> int"))
        .def(py::field("row_id", &MemoryHistoryResumeKey::row_id,
                       "Native DB ID from where to resume (obtained through a previous call to "
                       "memory_get_history_between_partial -> int"));

    py::enumeration<QueryDirection>("QueryDirection", "Direction of the query.")
        .value("Ascending", QueryDirection::Ascending)
        .value("Descending", QueryDirection::Descending);

    // The Python attribute starting_point is the C++ member starting_key; the strings queries show
    // their member of that name unchanged. This type is the PartialQuery instance itself and not a
    // class derived from it, so its members can be bound without member_of.
    bp::class_<MemoryHistoryQuery>("MemoryHistoryQuery",
                                   "A query expressing which range of accesses should be taken in memory history.",
                                   bp::init<>())
        .def(py::field("take", &MemoryHistoryQuery::take, "Number of elements to take. -> int"))
        .def(py::field("direction", &MemoryHistoryQuery::direction,
                       "Whether to go in the ascending or descending direction. -> QueryDirection"))
        .def(py::field("starting_point", &MemoryHistoryQuery::starting_key,
                       "Starting point of the query. The query results should start right after that point.-> "
                       "MemoryHistoryResumeKey"));

    bp::class_<MemoryHistoryResult>(
        "MemoryHistoryResult",
        "A partial result of memory history, obtained by a call to memory_get_history_between_partial", bp::init<>())
        .def(py::field("results", &MemoryHistoryResult::results, "The results of the query -> list(MemoryAccess)"))
        .def(py::field("resume_key", &MemoryHistoryResult::resume_key,
                       "The key to resume the query -> MemoryHistoryResumeKey"));

    // The end is not part of the range: begin 0x1000 and end 0x2000 cover 0x1000 to 0x1FFF. The
    // bounds are PhysicalAddress objects, which sets this class apart from PhysicalMemoryRange,
    // whose bounds are plain integers.
    bp::class_<Range<PhysicalAddress>>("PhysicalAddressRange", "A range of physical addresses.", bp::init<>())
        .def(py::field("begin", &Range<PhysicalAddress>::begin, "First address in the range. -> PhysicalAddress"))
        .def(py::field("end", &Range<PhysicalAddress>::end,
                       "First address past-the-end of the range. -> PhysicalAddress."));
}

void register_log() {
    using engine::log::level_type;
    // The enumeration comes from the engine::log namespace, while the class below wraps the log
    // structure of this namespace, whose type field holds one of these values.
    py::enumeration<level_type>("level_type", "Level type of log message.")
        .value("success", level_type::success)
        .value("general", level_type::general)
        .value("error", level_type::error)
        .value("warning", level_type::warning);

    bp::class_<log>("log", "Represents a Tormo log or limitation.", bp::init<>())
        .def(py::field("message", &log::message, "Message -> string"))
        .def(py::field("type", &log::type, "Type -> level_type"))
        .def(py::field("location", &log::location, "Location if available -> execution_point"))
        .def(bp::self_ns::repr(bp::self));

    py::register_vector<std::vector<log>>("vector_of_log");
    // The name speaks of sequence ids, but the class belongs to std::vector<std::uint64_t> as
    // such: any other vector of that type converts to it too, whatever its numbers mean.
    py::register_vector<std::vector<std::uint64_t>>("vector_of_sequence_node_id");
}

void register_strings() {
    // A strings query takes begin as included and end as excluded, so TransitionRange(10, 20)
    // covers transitions 10 to 19. To split a long trace without gaps or overlaps, use the end of
    // one range as the begin of the next.
    bp::class_<TransitionRange>("TransitionRange", "A range of transition.", bp::init<>())
        .def(py::init<std::uint64_t, std::uint64_t>((bp::arg("begin"), bp::arg("end")),
                                                    "Create a transition range.\n\n"
                                                    "@param begin The begin transition of the range\n"
                                                    "@param end The end transition of the range"))
        .def(py::field("begin", &TransitionRange::begin, "The begin transition of the range -> int"))
        .def(py::field("end", &TransitionRange::end, "The end transition of the range -> int"));

    // size counts bytes and not characters, so it can differ from len(data) in Python: five ASCII
    // letters take 5 bytes in utf8 but 10 in utf16, before any terminator. Use size when reading
    // the memory at address.
    bp::class_<String>("String", "A string that's been accessed during the execution.", bp::init<>())
        .def(py::field("id", &String::id, "The string ID -> int"))
        .def(py::field("data", &String::data, "The string data -> string"))
        .def(py::field("first_access", &String::first_access,
                       "The transition where the string is the first time accessed -> int"))
        .def(py::field("last_access", &String::last_access,
                       "The transition where the string is the last time accessed -> int"))
        .def(py::field("address", &String::address, "The linear address in memory of the string -> VirtualAddress"))
        .def(py::field("size", &String::size, "The size in byte of the string -> int"))
        .def(py::field("is_utf16", &String::is_utf16, "Whether the string is utf16 or utf8. -> bool"));

    py::register_vector<std::vector<String>>("vector_of_String");

    // Unlike the memory history key, this one marks itself usable with valid. Both transition_id
    // and row_id are included in the search, so the key names the first element of the next page
    // and not the last one already seen.
    bp::class_<StringsResumeKey>("StringsResumeKey", "A Key to start/continue a strings query.", bp::init<>())
        .def(py::field("transition_id", &StringsResumeKey::transition_id,
                       "ID of the first transition to search for (included). -> int"))
        .def(py::field("row_id", &StringsResumeKey::row_id,
                       "Native DB ID from where to start/continue searching for (included). -> int"))
        .def(py::field("valid", &StringsResumeKey::valid, "Whether the resume key is valid or not. -> bool"));

    // The two forms with arguments differ in their count, so their order does not matter.
    // StringsContainQuery("abc", 50) starts a search, and the same call with the resume_key of the
    // result as third argument asks for the next 50 at most. The attribute string is the C++
    // member pattern.
    bp::class_<StringsContainQuery>("StringsContainQuery", "A strings query.", bp::init<>())
        .def(py::init<std::string, std::uint64_t>((bp::arg("string"), bp::arg("max_result")),
                                                  "Create a strings query.\n\n"
                                                  "@param string The string to search for\n"
                                                  "@param max_result The maximum number of matching string to get"))
        .def(py::init<std::string, std::uint64_t, StringsResumeKey>(
            (bp::arg("string"), bp::arg("max_result"), bp::arg("resume_key")),
            "Create a strings query.\n\n"
            "@param string The string to search for\n"
            "@param max_result The maximum number of matching string to get\n"
            "@param resume_key The key the continue the search"))
        .def(py::field("string", &StringsContainQuery::pattern,
                       "The string to search for (in a contain way and case insensitive). -> string"))
        .def(strings_query_paging());

    // Selects strings by where they are accessed and not by their text. It pages with the same
    // kind of key as the search by text, but a key should go back only into a query with the same
    // range, since it is a position within that query's results.
    bp::class_<StringsRangeQuery>("StringsRangeQuery", "A strings query in a range.", bp::init<>())
        .def(py::init<TransitionRange, std::uint64_t>((bp::arg("range"), bp::arg("max_result")),
                                                      "Create a strings query in range.\n\n"
                                                      "@param range The range where to search for\n"
                                                      "@param max_result The maximum number of matching string to get"))
        .def(py::init<TransitionRange, std::uint64_t, StringsResumeKey>(
            (bp::arg("range"), bp::arg("max_result"), bp::arg("resume_key")),
            "Create a strings query in range.\n\n"
            "@param range The string where to search for\n"
            "@param max_result The maximum number of matching string to get\n"
            "@param resume_key The key the continue the search"))
        .def(py::field("range", &StringsRangeQuery::range,
                       "The range where to search for (begin range include, end range exclude). -> TransitionRange"))
        .def(strings_query_paging());

    // One result class serves the StringsResumeKey type of paging. Its resume_key is a
    // StringsResumeKey, which fits the third constructor argument and the starting_key of both
    // queries. The result does not hold the query itself, so the script must keep the text or
    // range to ask for the next page.
    bp::class_<StringsResult>("StringsResult", "A result of a strings query.", bp::init<>())
        .def(py::field("strings", &StringsResult::results, "The strings that match the query. -> list(String)"))
        .def(py::field("resume_key", &StringsResult::resume_key,
                       "The query to do to get the next resultsNumber -> StringsContainQuery"));

    using accesses = dereferenced_string_accesses;
    // The Python name is singular, but one object gathers several accesses: sequences, addresses,
    // sizes and write flags are separate lists under one unique_id, not a list of access objects.
    bp::class_<accesses>("dereferenced_string_access", "Represents a string that's been accessed during the execution.",
                         bp::init<>())
        .def(py::field("unique_id", &accesses::unique_id, "Unique ID -> int"))
        .def(py::field("sequences", &accesses::sequences, "Sequences where the string is accessed -> list(int)"))
        .def(py::field("physical_addresses", &accesses::physical_addresses, "Physical addresses of string accesses"))
        .def(py::field("linear_addresses", &accesses::linear_addresses, "Linear addresses of string accesses"))
        .def(py::field("sizes", &accesses::sizes, "Size in bytes of string accesses"))
        .def(py::field("is_write", &accesses::is_write,
                       "Booleans indicating if the string is written -> list(boolean) -> string"));
}

void register_framebuffer_and_scenario() {
    // bpp is in bytes, not bits, and rows must be stepped by line_size because they can end in
    // padding. With width 800, bpp 4 and line_size 3328, the pixels of a row fill 3200 bytes and
    // 128 are padding; the pixel at column 10 of row 2 starts at 2 * 3328 + 10 * 4 = 6696 bytes
    // after address.
    bp::class_<framebuffer>("framebuffer_information", "Information about the framebuffer.", bp::init<>())
        .def(py::field("width", &framebuffer::width, "Width in pixels of the framebuffer -> int"))
        .def(py::field("height", &framebuffer::height, "Height in pixels of the framebuffer -> int"))
        .def(py::field("bpp", &framebuffer::bpp, "Number of bytes per pixels -> int"))
        .def(py::field("line_size", &framebuffer::line_size, "Bytes per line (may be higher than width*bpp) -> int"))
        .def(py::field("total_size", &framebuffer::total_size, "Total size of the framebuffer in bytes -> int"))
        .def(py::field("address", &framebuffer::address,
                       "Physical address of the framebuffer in memory -> PhysicalAddress"));

    // validation_point can be absent, so a script that places events in the trace has to check it
    // first; index still gives the event's place in the scenario.
    bp::class_<scenario_item>("scenario_item", "Event in the scenario.", bp::init<>())
        .def(py::field("validation_point", &scenario_item::validation_point,
                       "Point where the event was validated, if available -> execution_point"))
        .def(py::field("index", &scenario_item::index, "Index of the event in the scenario -> int"))
        .def(py::field("tsc", &scenario_item::tsc, "Value of the tsc of the event -> int"))
        .def(py::field("content", &scenario_item::content, "Description of the event -> string"));

    py::register_vector<std::vector<scenario_item>>("vector_of_scenario_item");
}

}  // namespace

// Runs with the module as the current scope, since the classes and the aliases of register_ranges
// are stored in whatever bp::scope() is at that time. It must come before
// register_enumeration_pickling, which goes through the attributes present when it is called:
// QueryDirection and level_type would otherwise keep the default int reduction and lose their
// names in a pickle.
void registerExtractedClasses() {
    register_basic_wrappers();
    register_ranges();
    register_memory_history_query();
    register_log();
    register_strings();
    register_framebuffer_and_scenario();
}

}  // namespace tormo::extracted
