// Operating-system information through the features: the thread and process at a context
// (through the trace), the binaries, OS, symbols and types of the OSSI feature, and the
// processes of the default filter view.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/python/args.hpp>
#include <kj/exception.h>

#include "capnp/client/src/filter.h"
#include "capnp/client/src/services.h"
#include "capnp/client/src/trace/context.h"
#include "capnp/client/src/answer_conversions.h"
#include "python/connection/feature_guard.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;
namespace typeinfo = network::typeinfo;

namespace {

// Shared first step of the two thread methods. The optional is passed by reference, and value()
// throws std::bad_optional_access when the connection holds no trace, so both methods fail there
// before they ask for a context.
network::ossi::OssiContext ossi_context_at(std::optional<network::trace::Trace>& trace, unsigned long ctx_id) {
    return trace.value().context(ctx_id).ossi();
}

}  // namespace

// An answer without a thread means that none was resolved: it is not a thread 0 of
// process 0.
extracted::Thread TormoConnection::get_current_thread(const unsigned long& ctx_id) {
    // This call stays outside the try block: an exception raised while asking for the thread
    // reaches the caller, and only a failure to read the answer is turned into "no thread".
    const auto answer = ossi_context_at(members_->trace, ctx_id).current_thread();
    if (!answer.hasThread()) return {};
    // hasThread only tells that the pointer is not null. Its kind is checked when getThread
    // follows it, which can throw, so the test above does not make this block redundant.
    try {
        const auto thread = answer.getThread();
        // The braces fill the fields in order: the found flag, then tid, then pid. Thread 8 of
        // process 4 gives {true, 8, 4}.
        return {true, thread.getTid(), thread.getPid()};
    } catch (const kj::Exception&) {
        // A pointer that is not a structure: no thread either.
        return {};
    }
}

// Asks the trace for the process directly, so a script need not call get_current_thread first. The
// result is found or not according to its valid flag, as the thread's is by its leading flag.
extracted::Process TormoConnection::get_owner_process_of_current_thread(const unsigned long& ctx_id) {
    const auto answer = ossi_context_at(members_->trace, ctx_id).owner_process_of_current_thread();
    // Without a process the caller gets a default Process, on which valid was not set here. It
    // must test that flag before it reads the ids or the name.
    if (!answer.hasProcess()) return {};
    const auto process = answer.getProcess();
    extracted::Process converted;
    // Set by hand because the ids cannot tell: a resolved process whose pid is 0 must still differ
    // from no process.
    converted.valid = true;
    converted.asid = process.getAsid();
    converted.ppid = process.getPpid();
    converted.pid = process.getPid();
    converted.name = process.getName();
    return converted;
}

// The result is built from the path alone, looked up from the given id. Like the other methods of
// the OSSI feature here, it passes through require_feature before it uses the feature.
extracted::Binary TormoConnection::get_binary(const std::string& binary_id) {
    const auto& ossi = require_feature(members_->ossi, feature_absent::ossi);
    return {ossi.binary(binary_id).path()};
}

std::vector<std::string> TormoConnection::get_all_executed_binaries() {
    // The answer is kept in a local because the loop below walks a list that belongs to it;
    // chaining the list getter onto this call would risk reading a message already released.
    const auto answer = require_feature(members_->ossi, feature_absent::ossi).all_executed_binaries();
    std::vector<std::string> paths;
    // Each path becomes a std::string of its own, so the returned vector does not depend on the
    // answer. An empty list gives an empty vector.
    for (const auto path : answer.getExecutedBinaries()) paths.emplace_back(path);
    return paths;
}

// An empty optional is passed on as it is, which keeps "no OS known" apart from an absent feature,
// the case given to require_feature.
std::optional<network::ossi::Os> TormoConnection::get_os() {
    return require_feature(members_->ossi, feature_absent::ossi).os();
}

// Fetches one page and does not loop: a call with resume_index 0 and fetch_count 100 asks for at
// most 100 symbols. The caller makes the further calls, and the method returns no count of what is
// left.
std::vector<extracted::Symbol> TormoConnection::get_binary_function_symbols(const std::string& binary_id,
                                                                            unsigned long resume_index,
                                                                            unsigned long fetch_count) {
    const auto binary = require_feature(members_->ossi, feature_absent::ossi).binary(binary_id);
    // The answer is a temporary that lives until the end of this statement, so the symbols must be
    // unpacked within it, not from a list saved for later.
    return network::ossi::unpack_symbols(binary.all_function_symbols(resume_index, fetch_count).getSymbols());
}

// Pages through the data symbols just as get_binary_function_symbols does through the functions.
// The two lists are separate, so a resume index from one means nothing for the other.
std::vector<extracted::Symbol> TormoConnection::get_binary_data_symbols(const std::string& binary_id,
                                                                        unsigned long resume_index,
                                                                        unsigned long fetch_count) {
    const auto binary = require_feature(members_->ossi, feature_absent::ossi).binary(binary_id);
    return network::ossi::unpack_symbols(binary.all_data_symbols(resume_index, fetch_count).getSymbols());
}

// The timeout goes to the parser unchanged, in milliseconds as the docstring tells the script. The
// registry is reached through the binary, so the types are those of that one binary.
typeinfo::OpenTypeResult TormoConnection::get_binary_parse_types(const std::string& binary_id, unsigned long timeout) {
    const auto registry = require_feature(members_->ossi, feature_absent::ossi).binary(binary_id).type_registry();
    return typeinfo::unpack(registry.parse_types(timeout).getResult());
}

// Several types can match a name, hence a list, and each entry is a MaybeTypeDescription that has
// to be checked on its own.
std::vector<typeinfo::MaybeTypeDescription> TormoConnection::get_binary_find_named_types(const std::string& binary_id,
                                                                                         const std::string& name) {
    const auto registry = require_feature(members_->ossi, feature_absent::ossi).binary(binary_id).type_registry();
    return typeinfo::unpack(registry.find_named(name).getResults());
}

// Unlike get_binary_find_named_types, this gives a single description for the name, and the
// overload of unpack for one result is chosen by the type of the answer.
typeinfo::MaybeTypeDescription TormoConnection::get_binary_resolve_type(const std::string& binary_id,
                                                                        const std::string& name) {
    const auto registry = require_feature(members_->ossi, feature_absent::ossi).binary(binary_id).type_registry();
    return typeinfo::unpack(registry.resolve(name).getResult());
}

// Every process the filter knows, shown or hidden.
std::vector<extracted::Process> TormoConnection::get_executed_processes() {
    // The view needs a name of its own: the reference taken on the next line points into it and
    // would dangle if the view were a temporary.
    auto view = members_->client.default_filter_view();
    auto& processes = require_feature(view, feature_absent::ossi_range);
    std::vector<extracted::Process> executed;
    for (const auto& entry : processes.process_policies()) {
        // A new Process on each turn, since the one of the previous turn was moved from when it
        // was stored.
        extracted::Process process;
        // Set on each entry so that a script can test valid the same way here and on the owner
        // process of a thread.
        process.valid = true;
        process.asid = entry.process.asid;
        process.ppid = entry.process.ppid;
        process.pid = entry.process.pid;
        process.name = entry.process.name;
        executed.push_back(std::move(process));
    }
    return executed;
}

// Separate from the feature methods because register_ossi_services binds services between the two
// sets.
void register_ossi_thread_methods(ConnectionClass& cls) {
    defun(cls, "ossi_query_current_thread",
          "Resolve the current thread at a point in time.\n\n"
          "@param ctx_id Context ID where to resolve the current thread.\n",
          &TormoConnection::get_current_thread, bp::arg("ctx_id"));
    defun(cls, "ossi_query_owner_process_of_current_thread",
          "Resolve the owner process of the current thread at a point in time.\n\n"
          "@param ctx_id Context ID where to resolve the owner process.\n",
          &TormoConnection::get_owner_process_of_current_thread, bp::arg("ctx_id"));
}

void register_ossi_feature_methods(ConnectionClass& cls) {
    // The service only lends its docstring: the binary comes from the OSSI feature.
    bind_executable_service<network::services::ossi_query_binary_info>(
        cls, "ossi_query_binary_info",
        "Get binary information.\n\n"
        "@param binary_id The binary ID, currently is the exact guest path.\n",
        &TormoConnection::get_binary, bp::arg("binary_id"));
    defun(cls, "ossi_query_executed_binaries", "Get all the binaries that were executed during the trace.",
          &TormoConnection::get_all_executed_binaries);
    defun(cls, "ossi_query_os", "Get the OS of the trace.", &TormoConnection::get_os);
    // The keywords name the parameters by position. The last two are both unsigned long, so
    // swapping their names would still compile but would make a script's resume_index act as the
    // count. None has a default, so all three must be given.
    defun(cls, "ossi_query_binary_function_symbols",
          "Get function symbols of a binary.\n\n"
          "@param binary_id The binary ID, currently is the exact guest path.\n"
          "@param resume_index The index where to resume the fetch.\n"
          "@param fetch_count The max number of symbols to fetch.\n",
          &TormoConnection::get_binary_function_symbols,
          (bp::arg("binary_id"), bp::arg("resume_index"), bp::arg("fetch_count")));
    defun(cls, "ossi_query_binary_data_symbols",
          "Get data symbols of a binary.\n\n"
          "@param binary_id The binary ID, currently is the exact guest path.\n"
          "@param resume_index The index where to resume the fetch.\n"
          "@param fetch_count The max number of symbols to fetch.\n",
          &TormoConnection::get_binary_data_symbols,
          (bp::arg("binary_id"), bp::arg("resume_index"), bp::arg("fetch_count")));
    // The timeout has no default: a script must choose how long the parsing may take.
    defun(cls, "ossi_query_binary_parse_types",
          "Parse binary debug file to get types.\n\n"
          "@param binary_id The binary ID, currently is the exact guest path.\n"
          "@param timeout Timeout in MS.\n",
          &TormoConnection::get_binary_parse_types, (bp::arg("binary_id"), bp::arg("timeout")));
    defun(cls, "ossi_query_binary_find_named_types",
          "Get binary types that match the given name.\n\n"
          "@param binary_id The binary ID, currently is the exact guest path.\n"
          "@param name Name type to match.\n",
          &TormoConnection::get_binary_find_named_types, (bp::arg("binary_id"), bp::arg("name")));
    defun(cls, "ossi_query_binary_resolve_type",
          "Get binary the resolve type that match name.\n\n"
          "@param binary_id The binary ID, currently is the exact guest path.\n"
          "@param name Name of the type to match.\n",
          &TormoConnection::get_binary_resolve_type, (bp::arg("binary_id"), bp::arg("name")));
}

// A function of its own, apart from the feature methods, because the list is bound last in the
// group and comes from the filter view, not from the OSSI feature.
void register_ossi_executed_processes(ConnectionClass& cls) {
    defun(cls, "ossi_query_executed_processes", "Get all the processes that were executed during the trace.",
          &TormoConnection::get_executed_processes);
}

}  // namespace tormo::python
