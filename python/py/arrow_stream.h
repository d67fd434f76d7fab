#pragma once
// A paged answer as an Arrow stream: a Python object of the class `TableStream` whose
// `__arrow_c_stream__` hands out a stream that asks for the next page only when its consumer
// pulls the next batch, so that pyarrow, polars or DuckDB read a whole query without holding
// it as Python objects. Each batch is a table of one page (arrow_columns.h).
//
// A pull runs with the interpreter lock (taken when the consumer has let it go). The pages
// come from the object that the stream was made from, held weakly: once that object is gone,
// a pull fails cleanly. A stream that goes before its end, while that object lives, tells its
// pages (page_source::close). A pull that fails gives the consumer the error's text (EINTR for a
// Ctrl-C), which the consumer raises as its own error.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/python/object.hpp>

#include "python/py/arrow_columns.h"
#include "python/py/arrow_export.h"

namespace tormo::python::py::arrow {

// Where the pages of a stream come from.
class page_source {
public:
    virtual ~page_source() = default;
    // The type of every batch.
    virtual schema_node schema() const = 0;
    // The next page from `origin` (the object the stream was made from, alive), or nothing
    // once the answer has ended.
    virtual std::optional<array_node> next_page(const boost::python::object& origin) = 0;
    // The stream goes before the answer has ended: what the answer holds at `origin` (alive)
    // may be freed. Never throws.
    virtual void close(const boost::python::object& /*origin*/) noexcept {}
};

// The pages of a list type Vector, fetched by `fetch(origin)`: a Vector, or nothing at the end.
template <class Vector, class Fetch>
class list_pages final : public page_source {
public:
    explicit list_pages(Fetch fetch) : fetch_(std::move(fetch)) {}

    schema_node schema() const override {
        const auto elements = make_column<typename Vector::value_type>();
        return table_schema(*elements, pickling_detail::class_name<Vector>().c_str());
    }

    std::optional<array_node> next_page(const boost::python::object& origin) override {
        // Made before the page is fetched: an enumeration reads its names from Python.
        const auto elements = make_column<typename Vector::value_type>();
        std::optional<Vector> page = fetch_(origin);
        if (!page) return std::nullopt;
        elements->add(reinterpret_cast<const std::byte*>(page->data()), sizeof(typename Vector::value_type),
                      page->size());
        return elements->finish();
    }

    void close(const boost::python::object& origin) noexcept override {
        if constexpr (requires { fetch_.close(origin); }) fetch_.close(origin);
    }

private:
    Fetch fetch_;
};

template <class Vector, class Fetch>
std::unique_ptr<page_source> pages_of(Fetch fetch) {
    return std::make_unique<list_pages<Vector, Fetch>>(std::move(fetch));
}

// What a `TableStream` object and each of its C streams share (arrow_stream.cpp).
struct stream_state;

// The value of a `TableStream` object.
struct table_stream_value {
    std::shared_ptr<stream_state> state;
};

// A new `TableStream` over `source`, whose pages come from `origin`; a pull once `origin` is
// gone fails with `gone` (arrow_stream.cpp).
table_stream_value table_stream(std::unique_ptr<page_source> source, const boost::python::object& origin,
                                const char* gone);

// The class `TableStream`, in the module being built: by every group of methods that makes
// streams, while it is registered; the first registers it.
void register_table_stream_class();

}  // namespace tormo::python::py::arrow
