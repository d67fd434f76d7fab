#include "tests/cpp/schema/expected_schema.h"

namespace tormo::schema_test {

std::vector<const SchemaFile*> allSchemaFiles() {
  return {&bookmarkSchema(),
          &classicNsSchema(),
          &debuggerSchema(),
          &filterSchema(),
          &memoryHistorySchema(),
          &memoryWatcherSchema(),
          &ossiSchema(),
          &prototypesSchema(),
          &tormoSchema(),
          &searchInMemorySchema(),
          &sessionSchema(),
          &stackEventsSchema(),
          &stackEventsCalltreeSchema(),
          &stackEventsIteratorSchema(),
          &stackEventsTypesSchema(),
          &traceSchema(),
          &registersSchema(),
          &traceTypesSchema(),
          &typeinfoSchema()};
}

}  // namespace tormo::schema_test
