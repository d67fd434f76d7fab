// Run methods: the transitions, sequences and instructions of a recorded run, the searches
// through it and the machine context at a point or around a range.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/python/args.hpp>

#include "capnp/client/src/services.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

// The short form of the service for scripts that want no memory. It is bound under the same Python
// name as the full form, in register_run_services.
extracted::running_context_range TormoConnection::get_running_context_between(const extracted::execution_range& range) {
    // The service takes a list of memory ranges in both forms, so the short one sends an empty
    // list: no range asked, no memory fetched.
    return client().sync_send<services::run_get_running_context_between>(
        range, std::vector<extracted::logical_address_range>{});
}

// Does for a single point what get_running_context_between does for a range.
extracted::running_context TormoConnection::get_running_context(const extracted::execution_point& point) {
    return client().sync_send<services::run_get_running_context>(point,
                                                                 std::vector<extracted::logical_address_range>{});
}

// The request carries the count as a signed 32-bit number: a larger count would reach the
// server as another, smaller one.
std::vector<extracted::sequence_instructions> TormoConnection::query_run_instructions_range(
    const extracted::execution_range& range) {
    // The largest count that fits is 2147483647.
    constexpr auto largest = std::numeric_limits<std::int32_t>::max();
    // The limit is widened to unsigned 64 bits so that the comparison does not mix signs. A count
    // of 2147483647 passes and 2147483648 is refused. Without the test, 4294967297 would be cut to
    // its low 32 bits and ask for a single sequence.
    if (range.range > static_cast<std::uint64_t>(largest)) {
        throw std::runtime_error("Cannot get the instructions of " + std::to_string(range.range) +
                                 " sequences at once: the count must not exceed " + std::to_string(largest));
    }
    // The range is taken apart into the run, the first sequence and the number of sequences. The
    // last is a count and not an end: sequence 1000 with a range of 50 asks for 50 sequences from
    // 1000 on. The cast keeps the value, since larger counts were refused above.
    return client().sync_send<services::run_get_instructions_range>(range.run_name, range.sequence_identifier,
                                                                    static_cast<std::int32_t>(range.range));
}

// Gives the service the 64-bit index it is sent, while the Python side takes a 32-bit one. The
// braces accept only a conversion that keeps the value, so a later change to a wider or unsigned
// 64-bit parameter would not compile unnoticed.
extracted::symbolic TormoConnection::find_operand(const extracted::execution_point& point, std::int32_t operand_index) {
    return client().sync_send<services::run_search_operand>(point, std::int64_t{operand_index});
}

namespace {

// The first piece is wrapped in std::string because two literals, or a literal and a character
// pointer, cannot be joined with a plus. The default host is spliced in so that the example
// follows the constant. The third example depends on how a search is resumed: a call may stop
// early, and the script goes on with remaining_range until its begin and end are equal.
const std::string search_sequences_doc =
    std::string(
        "Search sequences matching the specified set of criteria.\n"
        "\n"
        "@param range Range of sequences where to restrict the search. This range can be (0, 0xffffffff) to search the "
        "entire run\n"
        "@param search Search request object with the specified criteria\n"
        "\n"
        "### Example: Simple search by address\n"
        "r = tormo_api.tormo_connection('") +
    TormoConnection::default_host +
    "', 13370)\n"
    "execution_range = tormo_api.execution_range(0, 20000)\n"
    "criterion = tormo_api.criterion()\n"
    "criterion.type = tormo_api.criterion_type.address\n"
    "criterion.effect = tormo_api.criterion_effect.match\n"
    "criterion.address = 0x400000\n"
    "search = tormo_api.search_request(criterion)\n"
    "results = r.run_search_sequences(execution_range, search)\n"
    "for result in results.content:\n"
    "    print(result.sequence)\n"
    "\n"
    "### Example: Search sequences contained in binary test or binary kernel\n"
    "execution_range = tormo_api.execution_range(0, 72100)\n"
    "criterion_test = tormo_api.criterion()\n"
    "criterion_test.type = tormo_api.criterion_type.binary\n"
    "criterion_test.effect = tormo_api.criterion_effect.match\n"
    "criterion_test.pattern = 'test'\n"
    "criterion_test.accuracy = tormo_api.criterion_accuracy.contains\n"
    "criterion_test.case_sensitive = False\n"
    "criterion_kernel = tormo_api.criterion()\n"
    "criterion_kernel.type = tormo_api.criterion_type.binary\n"
    "criterion_kernel.effect = tormo_api.criterion_effect.match\n"
    "criterion_kernel.pattern = 'kernel'\n"
    "criterion_kernel.accuracy = tormo_api.criterion_accuracy.contains\n"
    "criterion_kernel.case_sensitive = False\n"
    "criterions = tormo_api.vector_of_criterion()\n"
    "criterions.append(criterion_test)\n"
    "criterions.append(criterion_kernel)\n"
    "search = tormo_api.search_request(criterions,\n"
    "  False)\n"
    "for result in r.run_search_sequences(execution_range, search).content:\n"
    "    print(result.sequence)\n"
    "\n"
    "### Example: Find the first result incrementally search\n"
    "criterion = tormo_api.criterion()\n"
    "criterion.type = tormo_api.criterion_type.address\n"
    "criterion.effect = tormo_api.criterion_effect.match\n"
    "criterion.address = 0xb7e48f5c\n"
    "search = tormo_api.search_request(criterion)\n"
    "# Stop after one result only\n"
    "search.max_results = 1\n"
    "\n"
    "# The service returns each time we process 1000 sequences (to print a progress bar)\n"
    "search.max_sequences = 1000\n"
    "\n"
    "execution_range = tormo_api.execution_range(0, 72100)\n"
    "results = []\n"
    "while execution_range.begin() != execution_range.end():\n"
    "    run = r.run_search_sequences(execution_range, search)\n"
    "    results += [result.sequence for result in run.content]\n"
    "    execution_range = run.remaining_range\n"
    "    b = execution_range.begin().sequence_identifier\n"
    "    e = execution_range.end().sequence_identifier\n"
    "    # Very basic progress bar\n"
    "    completion = b * 100/e\n"
    "    sys.stdout.write('[')\n"
    "    for i in range(0, completion):\n"
    "        sys.stdout.write('-')\n"
    "    for i in range(completion, 100):\n"
    "        sys.stdout.write(' ')\n"
    "    print('] {:3}%'.format(completion))\n"
    "# Completed, print matching sequence numbers\n"
    "for result in results:\n"
    "    print result.index\n"
    "\n"
    "~~~";

// The three next-use searches: where to start and in which direction, then what to look for.
const std::string next_use_start =
    "@param execution_point Where to start the search\n"
    "@param forward True to search forward in time, false to search backward\n";
// Must stay below next_use_start: constants of one file are initialised in the order of their
// definitions, and this one reads the other. The leading line break leaves a blank line between
// the summary that each search puts in front and the first parameter.
const std::string next_memory_use_params = "\n" + next_use_start +
                                           "@param read True to search read memories\n"
                                           "@param write True to search written memories\n"
                                           "@param address Address to search\n"
                                           "@param size Size in bytes of the buffer to search\n";

}  // namespace

// Binds each run method either straight to its service or, where the arguments need work first, to
// a member of TormoConnection. The docstrings that the methods share are kept in one variable, so
// that the forms do not drift apart.
void register_run_services(ConnectionClass& cls) {
    // The running contexts come in two forms: with the memory ranges to fetch, and without
    // them, which fetches none.
    const char* context_between_doc =
        "Compute the running context between two points in time.\n"
        "\n"
        "Since the memory is potentially huge, the memory is not fully returned. You can request as many memory_ranges "
        "as required, though.\n"
        "\n"
        "**Warning:** Each range must be page-aligned.\n"
        "\n"
        "@param execution_range Starting and stopping point of the context.\n"
        "@param memory_ranges Memory ranges to fetch. Each range must be page aligned.\n";
    // The full form: the caller gives the memory ranges and the service gets them as they are.
    bind_executable_service<services::run_get_running_context_between>(
        cls, "run_get_running_context_between", context_between_doc,
        (bp::arg("execution_range"), bp::arg("memory_ranges")));
    // The same name again with one argument, which leads to the member that adds the empty list.
    // The number of arguments tells the two forms apart, so a default for memory_ranges in the
    // full form would make a call with one argument fit both.
    bind_executable_service<services::run_get_running_context_between>(
        cls, "run_get_running_context_between", context_between_doc, &TormoConnection::get_running_context_between,
        bp::arg("execution_range"));

    // Shared by both forms below, so the help of the short one describes memory_ranges too
    // although it does not take them.
    const char* context_doc =
        "Compute the running context at a point in time.Since the memory is potentially huge, the memory is not fully "
        "returned. You can request as many memory_ranges as required, though.\n"
        "\n"
        "**Warning:** Each range must be page-aligned.\n"
        "\n"
        "@param execution_point Starting and stopping point of the context.\n"
        "@param memory_ranges Memory ranges to fetch. Each range must be page aligned.\n"
        "@see run_get_running_context_between if you need values before and after a point\n";
    bind_executable_service<services::run_get_running_context>(cls, "run_get_running_context", context_doc,
                                                               (bp::arg("execution_point"), bp::arg("memory_ranges")));
    // The one-argument form for a point, completed by get_running_context.
    bind_executable_service<services::run_get_running_context>(
        cls, "run_get_running_context", context_doc, &TormoConnection::get_running_context, bp::arg("execution_point"));

    // The range goes to the service whole here, with no count to narrow as there is for the
    // instructions.
    bind_executable_service<services::run_get_sequence_range>(
        cls, "run_get_sequence_range",
        "Retrieve the sequences of a run for a specific a range.\n"
        "\n"
        "@param range Range of sequences to retrieve\n",
        bp::arg("range"));
    // Bound to the member and not to the bare service, for two reasons: a script gives one range
    // where the request has three separate values, and the limit on the count must be checked
    // before it is sent.
    bind_executable_service<services::run_get_instructions_range>(
        cls, "run_get_instructions_range",
        "Get a range of instructions for one run, starting at a specific sequence timestamp.\n"
        "\n"
        "@param range Range of instructions to get (in sequences).\n",
        &TormoConnection::query_run_instructions_range, bp::arg("range"));
    // The range restricts the search and the request object holds the criteria. The docstring is a
    // constant of the file, so its character pointer stays good after this call, unlike those of
    // the assembled texts below.
    bind_executable_service<services::run_search_sequences>(cls, "run_search_sequences", search_sequences_doc.c_str(),
                                                            (bp::arg("range"), bp::arg("search")));
    bind_executable_service<services::run_get_transition_count>(cls, "run_get_transition_count",
                                                                "Get the number of transitions in the trace.\n");
    // The joined docstring is a temporary that lives until the end of this statement, so c_str()
    // may be used inside the call but not kept in a variable before it. The default of stop is
    // built once, when the method is bound, and turned into a Python object at that moment:
    // execution_point must already have its Python class by then. Read and write are separate
    // flags, so one search can cover both uses.
    bind_executable_service<services::run_search_next_register_use>(
        cls, "run_search_next_register_use",
        ("Find the next use of the specified register, before or after the specified point.\n"
         "\n"
         "This service returns either when a result is found or stop if no result is found.\n" +
         next_use_start +
         "@param read True to search read registers\n"
         "@param write True to search written registers\n"
         "@param register_name Register name to search\n"
         "@param stop Stop searching when this point is reached\n")
            .c_str(),
        (bp::arg("execution_point"), bp::arg("forward"), bp::arg("read"), bp::arg("write"), bp::arg("register_name"),
         bp::arg("stop") = extracted::execution_point()));
    // Has no stop argument, unlike the register search. The flags come in the same order, forward,
    // read, write; as all are booleans, keywords out of order would go unnoticed by the compiler.
    bind_executable_service<services::run_search_next_memory_use>(
        cls, "run_search_next_memory_use",
        ("Find the next use of the specified logical memory, before or after the specified point.\n" +
         next_memory_use_params)
            .c_str(),
        (bp::arg("execution_point"), bp::arg("forward"), bp::arg("read"), bp::arg("write"), bp::arg("address"),
         bp::arg("size")));
    // Shares its parameters and their text with the logical search above, so a change to
    // next_memory_use_params changes the help of both. Only the service decides that the address
    // is physical, and giving it a logical one raises no error at binding.
    bind_executable_service<services::run_search_next_memory_use_physical>(
        cls, "run_search_next_memory_use_physical",
        ("Find the next use of the specified physical memory, before or after the specified point.\n" +
         next_memory_use_params)
            .c_str(),
        (bp::arg("execution_point"), bp::arg("forward"), bp::arg("read"), bp::arg("write"), bp::arg("address"),
         bp::arg("size")));
    // Goes through find_operand, which widens the index for the service. Both arguments are
    // required, and the search looks at the given point itself, so there is no direction to
    // choose.
    bind_executable_service<services::run_search_operand>(
        cls, "run_search_operand",
        "Find the next use of the specified symbolic value, at the specified point\n"
        "\n"
        "@param execution_point The point where to search the operand\n"
        "@param operand_index Number of operand to search (0, 1 or 2 on x86)\n",
        &TormoConnection::find_operand, (bp::arg("execution_point"), bp::arg("operand_index")));
}

}  // namespace tormo::python
