// String and dump-file methods: search the server's index of the strings the machine
// accessed, list the accesses of one string, and have the server dissect a device's
// accesses into a capture file.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/python/args.hpp>

#include "capnp/client/src/services.h"
#include "python/connection/registration.h"
#include "python/connection/table_stream.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

namespace {

// The server names the capture file after the device, inside the project's output
// folder: a name that is a path, or cut short by a NUL, would put it somewhere else.
void check_file_name_part(std::string_view what, const std::string& name) {
    // The length 3 is needed because the literal holds a NUL: read as a C string, the set would
    // stop after the backslash. Two dots are refused wherever they stand, so "a..b" fails while
    // "a.b" passes, and an empty name passes too.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos || name.find("..") != std::string::npos) {
        // A string_view cannot be joined to a literal with +, hence the copy. Boost.Python turns
        // the exception into a RuntimeError for the script.
        throw std::runtime_error("Invalid " + std::string(what) +
                                 " name: it must not contain '/', '\\', '..' or a NUL character");
    }
}

// The pages of a strings query: the query sent again with the resume key of each answer,
// until an answer has none.
template <class Service, class Query>
auto string_pages(TormoConnection&, Query query) {
    // Runs when the stream is made, not at its first pull, so a zero page size fails in the call
    // that passed it.
    table_streams::check_page_size(query.take, "max_result");
    // The lambda keeps its own copy of the query and moves only that copy forward, so the script's
    // query stays as it was and can start another stream. The connection is not captured: each
    // pull hands it in, already checked by connection_to_pull.
    return
        [query, ended = false](TormoConnection& connection) mutable -> std::optional<std::vector<extracted::String>> {
            if (ended) return std::nullopt;
            // A failed send leaves the key and the ended flag untouched, so the next pull asks for
            // the same page again.
            auto page = connection.client().sync_send<Service>(query);
            query.starting_key = page.resume_key;
            // The key alone decides the end, not the page's length as in until_short_page: with
            // max_result 100, a page of 40 strings and a valid key goes on, while a full page of
            // 100 without one is the last.
            ended = !page.resume_key.valid;
            // Only an empty last page is dropped. An empty page with a valid key still goes out as
            // a batch, as nothing would end the stream early.
            if (ended && page.results.empty()) return std::nullopt;
            // The results are a member of the page, which a plain return would copy.
            return std::move(page.results);
        };
}

}  // namespace

// Both names are checked before anything is sent, so a refused name costs no request.
std::uint64_t TormoConnection::hardware_analysing_dump_file(const std::string& device_name,
                                                            const std::string& subdevice_name) {
    check_file_name_part("device", device_name);
    // An empty sub-device name gets through this check and is sent as it is.
    check_file_name_part("sub-device", subdevice_name);
    return client().sync_send<services::hardware_analysing_dump_file>(device_name, subdevice_name);
}

void register_algos(ConnectionClass& cls) {
    // Sends the query once; the stream method of the same search is the one that follows the
    // resume keys.
    bind_executable_service<services::string_search_by_content>(
        cls, "string_search_by_content",
        "Search for all strings that contains a given string.\n\n"
        "@param query The query\n",
        bp::arg("query"));
    bind_executable_service<services::string_search_in_range>(cls, "string_search_in_range",
                                                              "Request the dereferenced strings\n\n"
                                                              "@param query The query\n",
                                                              bp::arg("query"));
    // The query type appears twice and must agree: once as the method's Python argument, once as
    // what string_pages takes. The service cannot be deduced from the arguments, so it is spelled
    // out.
    def_table_stream<std::vector<extracted::String>, extracted::StringsContainQuery>(
        cls, "string_search_by_content_stream",
        "Read a search for all strings that contains a given string as an Arrow stream, one page per\n"
        "batch (the query's max_result strings), each page asked of the server when the reader pulls it.\n\n"
        "@param query The query, from which the stream starts\n\n"
        "@returns A TableStream: pyarrow.RecordBatchReader.from_stream, polars.from_arrow and DuckDB read it "
        "(on this thread).\n",
        &string_pages<services::string_search_by_content, extracted::StringsContainQuery>, bp::arg("query"));
    def_table_stream<std::vector<extracted::String>, extracted::StringsRangeQuery>(
        cls, "string_search_in_range_stream",
        "Read the dereferenced strings of a range as an Arrow stream, one page per batch (the query's\n"
        "max_result strings), each page asked of the server when the reader pulls it.\n\n"
        "@param query The query, from which the stream starts\n\n"
        "@returns A TableStream: pyarrow.RecordBatchReader.from_stream, polars.from_arrow and DuckDB read it "
        "(on this thread).\n",
        &string_pages<services::string_search_in_range, extracted::StringsRangeQuery>, bp::arg("query"));
    // The inner parentheses join the three keywords into one argument through Boost.Python's comma
    // operator.
    bind_executable_service<services::string_get_history>(
        cls, "string_get_history",
        "Request a list of accesses for a string\n\n"
        "The identifier is found in the <String> object, under the `id` field.\n\n"
        "@param id String identifier\n"
        "@param resolve_ossi boolean to retrieve or not symbols at each access\n"
        "@param timeout define the maximum time (in seconds) to wait for the response\n",
        (bp::arg("id"), bp::arg("resolve_ossi"), bp::arg("timeout")));
    // The member function is passed in so that its name checks run; bound by the service alone,
    // the names would skip them.
    bind_executable_service<services::hardware_analysing_dump_file>(
        cls, "hardware_analysing_dump_file",
        "Request the generation of a pcap file by dissecting device accesses.\n\n"
        "The resulting file will be located **server side**, in the /output directory of the current project. "
        "Only devices with a dissection profile can be used with this service.\n\n"
        "The returned value is the number of packets in the generated pcap file.\n\n"
        "@param device_name name of the device. Must be '```e1000```' or '```usb-ohci```'.\n"
        "@param subdevice_name _\n",
        &TormoConnection::hardware_analysing_dump_file, (bp::arg("device_name"), bp::arg("subdevice_name")));
}

}  // namespace tormo::python
