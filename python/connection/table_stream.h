#pragma once
// The methods that read a paged query as an Arrow stream (py/arrow_stream.h): each pull
// fetches the next page through the connection's own operation, so that paging keeps its
// rules. The end of the query frees its handle as reading it page by page does; a stream left
// half-way leaves the handle it was given live, for more pages or a cancel, and cancels a
// query that it started itself (a search in memory); a pull that Ctrl-C ends keeps what the
// server sent for the next pull. A pull runs on the connection's thread only, and fails once
// the connection object is gone.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/mpl/vector.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object.hpp>

#include "python/connection/binders.h"
#include "python/py/arrow_stream.h"

namespace tormo::python {

namespace table_streams {

// The connection that a stream reads, checked as a bound method checks it (table_stream.cpp).
TormoConnection& connection_to_pull(const boost::python::object& connection);

// A page size of 0 would make a stream of empty pages without end; `name` is its argument's.
void check_page_size(std::uint64_t page_size, const char* name = "page_size");

// The pages of a query read through a handle, `page_size` items each, by
// fetch(connection, handle, page_size); the first shorter page is the last (its fetch has
// freed the handle).
template <class Fetch>
auto until_short_page(Fetch fetch, std::uint64_t handle, std::uint64_t page_size) {
    check_page_size(page_size);
    using Vector = decltype(fetch(std::declval<TormoConnection&>(), handle, page_size));
    return [fetch, handle, page_size, ended = false](TormoConnection& connection) mutable -> std::optional<Vector> {
        if (ended) return std::nullopt;
        Vector page = fetch(connection, handle, page_size);
        ended = page.size() < page_size;
        if (ended && page.empty()) return std::nullopt;
        return page;
    };
}

// The pages of a stream, fetched by `page`, which a method's `make` gave, from the connection
// that the stream's origin is. A page with close(TormoConnection&) holds something on the
// connection that a stream gone half-way frees: only on the connection's thread, whose event
// loop the connection's queries belong to; elsewhere, the connection frees it at its end.
template <class Page>
struct pulled_pages {
    Page page;

    auto operator()(const boost::python::object& origin) { return page(connection_to_pull(origin)); }

    void close(const boost::python::object& origin) noexcept {
        if constexpr (requires(TormoConnection& connection) { page.close(connection); }) {
            boost::python::extract<TormoConnection&> connection(origin);
            if (connection.check() && connection().on_owner_thread()) page.close(connection());
        }
    }
};

}  // namespace table_streams

// Binds the method `name`, whose arguments `Args` make the fetch of one page:
// make(connection, args...) gives a callable (TormoConnection&) -> std::optional<Vector>, with
// nothing once the query has ended. The method returns a TableStream of Vector's table.
template <class Vector, class... Args, class Make, class Keywords>
void def_table_stream(ConnectionClass& cls, const char* name, const char* doc, Make make, const Keywords& keywords) {
    namespace bp = boost::python;
    py::arrow::register_table_stream_class();
    auto method = [make](const bp::object& self, Args... args) {
        TormoConnection& connection = table_streams::connection_to_pull(self);
        table_streams::pulled_pages<decltype(make(connection, args...))> fetch{make(connection, args...)};
        return py::arrow::table_stream(py::arrow::pages_of<Vector>(std::move(fetch)), self,
                                       "The connection of this stream is gone");
    };
    cls.def(name,
            bp::make_function(method, bp::default_call_policies(), binding::with_self(keywords),
                              boost::mpl::vector<py::arrow::table_stream_value, const bp::object&, Args...>()),
            doc);
}

}  // namespace tormo::python
