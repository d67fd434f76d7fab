// The checks of the stream methods' pulls (table_stream.h).
#include "python/connection/table_stream.h"

#include <string>

namespace tormo::python::table_streams {

TormoConnection& connection_to_pull(const boost::python::object& connection) {
    TormoConnection& pulled = boost::python::extract<TormoConnection&>(connection);
    try {
        pulled.check_owner_thread();
    } catch (const std::runtime_error& elsewhere) {
        // DuckDB pulls on threads of its own unless it has one.
        throw std::runtime_error(std::string(elsewhere.what()) +
                                 ": read its streams on that thread (DuckDB: with the setting threads=1)");
    }
    pulled.check_not_advancing();
    return pulled;
}

void check_page_size(std::uint64_t page_size, const char* name) {
    if (page_size == 0) throw std::runtime_error(std::string("`") + name + "` argument must be > 0");
}

}  // namespace tormo::python::table_streams
