/*
 * Gathers the tables into the one list that the conformance test runs over. It holds addresses, so
 * the tables must outlive their users. A table left out is not tested, and references to its nodes
 * are reported as unknown.
 */
#include "tests/cpp/schema/expected_schema.h"

namespace tormo::schema_test {

std::vector<const SchemaFile*> all_schema_files() {
    return {&bookmark_schema(),
            &classic_ns_schema(),
            &debugger_schema(),
            &filter_schema(),
            &memory_history_schema(),
            &memory_watcher_schema(),
            &ossi_schema(),
            &prototypes_schema(),
            &tormo_schema(),
            &search_in_memory_schema(),
            &session_schema(),
            &stack_events_schema(),
            &stack_events_calltree_schema(),
            &stack_events_iterator_schema(),
            &stack_events_types_schema(),
            &trace_schema(),
            &registers_schema(),
            &trace_types_schema(),
            &typeinfo_schema()};
}

}  // namespace tormo::schema_test
