// How IPython and Jupyter show the module's values (pretty.h).
#include "python/py/pretty.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include <boost/mpl/vector.hpp>
#include <boost/python/args.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/long.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object/add_to_namespace.hpp>
#include <boost/python/str.hpp>

#include "python/py/container_method.h"

namespace tormo::python::py {

namespace {

namespace bp = boost::python;

// The first elements of a list or entries of a map that are shown.
constexpr Py_ssize_t shown_elements = 10;
// How many of the module's values, one inside the other, are shown with their contents.
constexpr int shown_depth = 8;

// The values being written, one inside the other: the printer calls each one's
// `_repr_pretty_` from its owner's, on the interpreter's one thread at a time.
class nesting {
public:
    // Counting is tied to scope, so the depth drops again even when a printer call throws out of
    // the middle of a value.
    nesting() { ++depth_; }
    ~nesting() { --depth_; }
    // A copy would lower the count on destruction without ever having raised it.
    nesting(const nesting&) = delete;
    nesting& operator=(const nesting&) = delete;

    // Expects the caller's own `nesting` to exist already, so the value being written counts: the
    // eighth level gives 8 > 8 and is shown, the ninth is shortened.
    static bool too_deep() { return depth_ > shown_depth; }

private:
    static inline int depth_ = 0;
};

std::string class_name(const bp::object& self) {
    return bp::extract<std::string>(self.attr("__class__").attr("__name__"))();
}

// Takes over a new reference; null means the Python call failed with its exception set, which goes
// on to the caller.
bp::object owned(PyObject* made) {
    if (made == nullptr) bp::throw_error_already_set();
    return bp::object(bp::handle<>(made));
}

void separate(const bp::object& p, bool first) {
    if (first) return;
    p.attr("text")(",");
    p.attr("breakable")();
}

void write_field(const bp::object& p, const bp::object& value, pretty_kind kind) {
    if (kind == pretty_kind::hexadecimal) {
        // An integer such as 255 is written as 0xff; a value that is not an integer raises
        // TypeError here.
        p.attr("text")(owned(PyNumber_ToBase(value.ptr(), 16)));
    } else if (kind == pretty_kind::enumeration) {
        // An enumeration's number that no value of it names has no name.
        const std::string enumeration = class_name(value);
        PyObject* found = PyObject_GetAttrString(value.ptr(), "name");
        // The failed lookup must not stay pending, or a later Python call could appear to fail
        // with it. A missing name and a name of None both end in the number form.
        if (found == nullptr) PyErr_Clear();
        const bp::object name = found != nullptr ? owned(found) : bp::object();
        if (!name.is_none()) {
            p.attr("text")(enumeration + "." + bp::extract<std::string>(name)());
        } else {
            // Converted to a plain int first, so the text is the digits and not the enumeration's
            // own string: a value 7 without a name reads `Kind(7)` for a class `Kind`.
            p.attr("text")(enumeration + "(" + bp::extract<std::string>(bp::str(bp::long_(value)))() + ")");
        }
    } else {
        // A nested value of the module comes back through its own `_repr_pretty_`, where the
        // printer supplies its `cycle` flag and a further `nesting` is counted.
        p.attr("pretty")(value);
    }
}

// Writes `name(`, what `write` writes, `)`; or `name(...)` for a value met again inside itself
// or nested too deep.
template <class Write>
void write_group(const bp::object& p, const std::string& name, bool cycle, Write write) {
    const nesting deeper;
    if (cycle || nesting::too_deep()) {
        p.attr("text")(name + "(...)");
        return;
    }
    // Continued lines align after the opening parenthesis: `Range(` indents by 6. The closing call
    // must give back the same amount, or all later lines stay shifted.
    const std::size_t indent = name.size() + 1;
    p.attr("begin_group")(indent, name + "(");
    write();
    p.attr("end_group")(indent, ")");
}

void write_record(const pretty_record& record, const bp::object& self, const bp::object& p, bool cycle) {
    // Called for its check of `self` only; the fields are then read as Python attributes, so each
    // field name must be an attribute of the class.
    cpp_object_in(self, *record.registration, "_repr_pretty_");
    write_group(p, class_name(self), cycle, [&] {
        bool first = true;
        for (const pretty_field& field : record.fields) {
            separate(p, std::exchange(first, false));
            p.attr("text")(std::string(field.name) + "=");
            write_field(p, bp::object(self.attr(field.name)), field.kind);
        }
    });
}

// Holds the record by address, so the record must outlive the class that the printer is bound to.
struct record_printer {
    const pretty_record* record;

    void operator()(const bp::object& self, const bp::object& p, bool cycle) const {
        write_record(*record, self, p, cycle);
    }
};

// A list or a map: its class and length, then its first elements or entries between
// `open` and `close`, then "..." when there are more.
template <class Write>
void write_container(const bp::object& self, const bp::object& p, bool cycle, const char* open, const char* close,
                     Write write_element) {
    const Py_ssize_t length = PyObject_Length(self.ptr());
    if (length < 0) bp::throw_error_already_set();
    const std::string name = class_name(self) + "(len=" + std::to_string(length) + ")";
    const nesting deeper;
    if (cycle || nesting::too_deep() || length == 0) {
        // An empty container keeps its brackets, as in `Items(len=0)[]`, even when nested too
        // deep; one that is cut short shows only `Items(len=12)`.
        p.attr("text")(length == 0 ? name + open + close : name);
        return;
    }
    const std::size_t indent = name.size() + 1;
    p.attr("begin_group")(indent, name + open);
    const bp::object elements = owned(PyObject_GetIter(self.ptr()));
    const Py_ssize_t count = std::min(length, shown_elements);
    for (Py_ssize_t index = 0; index < count; ++index) {
        PyObject* next = PyIter_Next(elements.ptr());
        if (next == nullptr) {
            // A null item means either the end or an error, and only the pending exception tells
            // them apart.
            if (PyErr_Occurred() != nullptr) bp::throw_error_already_set();
            break;  // it shrank meanwhile
        }
        separate(p, index == 0);
        write_element(p, owned(next));
    }
    // With 25 elements, ten are written and then the dots; with exactly ten there are none.
    if (length > count) {
        separate(p, false);
        p.attr("text")("...");
    }
    p.attr("end_group")(indent, close);
}

void write_list(const bp::object& self, const bp::object& p, bool cycle) {
    write_container(self, p, cycle, "[", "]",
                    [](const bp::object& printer, const bp::object& element) { printer.attr("pretty")(element); });
}

void write_map(const bp::object& self, const bp::object& p, bool cycle) {
    write_container(self, p, cycle, "{", "}", [](const bp::object& printer, const bp::object& entry) {
        // Iterating a map gives entry objects with `key()` and `data()` methods, not tuples.
        printer.attr("pretty")(entry.attr("key")());
        printer.attr("text")(": ");
        printer.attr("pretty")(entry.attr("data")());
    });
}

// The optional takes a nesting level of its own, so an optional around a record uses two of the
// eight.
void write_optional(const bp::object& self, const bp::object& p, bool cycle) {
    write_group(p, class_name(self), cycle, [&] { p.attr("pretty")(bp::object(self.attr("value"))); });
}

template <class Printer>
void define_printer(const bp::object& cls, Printer printer) {
    // The signature is spelled out, return type first, because Boost.Python cannot deduce one from
    // a function object such as `record_printer`.
    bp::objects::add_to_namespace(
        cls, "_repr_pretty_",
        bp::make_function(printer, bp::default_call_policies(), (bp::arg("self"), bp::arg("p"), bp::arg("cycle")),
                          boost::mpl::vector4<void, const bp::object&, const bp::object&, bool>()),
        "How IPython shows the value: its class and contents, kept short.\n"
        "@param p: IPython's printer\n"
        "@param cycle: whether the value is already being shown");
}

}  // namespace

// "address" matches anywhere in the name, the others only as the whole name: `base_address` and
// `offset` count, `file_offset` does not.
bool names_an_address(const char* field_name) {
    static const char* const offsets[] = {"offset", "rva", "pc", "asid"};
    if (std::strstr(field_name, "address") != nullptr) return true;
    return std::any_of(std::begin(offsets), std::end(offsets),
                       [field_name](const char* offset) { return std::strcmp(field_name, offset) == 0; });
}

void define_record_pretty(const bp::object& cls, const pretty_record& record) {
    define_printer(cls, record_printer{&record});
}

void define_list_pretty(const bp::object& cls) { define_printer(cls, &write_list); }

void define_map_pretty(const bp::object& cls) { define_printer(cls, &write_map); }

void define_optional_pretty(const bp::object& cls) { define_printer(cls, &write_optional); }

}  // namespace tormo::python::py
