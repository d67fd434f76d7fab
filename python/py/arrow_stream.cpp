// The class `TableStream` and the Arrow C streams it hands out (arrow_stream.h).
#include "python/py/arrow_stream.h"

#include <cerrno>
#include <exception>
#include <stdexcept>

#include <boost/mpl/vector.hpp>
#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/converter/registry.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/type_id.hpp>

#include "python/py/pickling.h"

namespace tormo::python::py::arrow {

namespace bp = boost::python;

// The pages, and where they come from. Its last owner (a TableStream object, or a C stream
// released with the interpreter lock) lets it go with the interpreter lock.
struct stream_state {
    stream_state() = default;
    stream_state(const stream_state&) = delete;
    stream_state& operator=(const stream_state&) = delete;
    ~stream_state() {
        if (ended || source == nullptr || origin.is_none()) return;
        PyObject* alive = PyWeakref_GetObject(origin.ptr());
        if (alive == nullptr) {
            PyErr_Clear();
            return;
        }
        if (alive != Py_None) source->close(bp::object(bp::handle<>(bp::borrowed(alive))));
    }

    std::unique_ptr<page_source> source;
    bp::object origin;  // a weak reference
    std::string gone;   // the error once the origin is gone
    bool ended = false;
};

namespace {

// What one C stream owns.
struct c_stream {
    std::shared_ptr<stream_state> state;
    std::string error;
};

// Python 3.13 made the check public and dropped the private name that 3.11 and 3.12 have.
bool interpreter_finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

// The interpreter lock, taken on whatever thread the consumer calls from; nothing is taken
// once the interpreter is ending, when a thread of its own might wait for it for ever.
class interpreter_lock {
public:
    interpreter_lock() : usable_(Py_IsInitialized() != 0 && !interpreter_finalizing()) {
        if (usable_) state_ = PyGILState_Ensure();
    }
    ~interpreter_lock() {
        if (usable_) PyGILState_Release(state_);
    }
    interpreter_lock(const interpreter_lock&) = delete;
    interpreter_lock& operator=(const interpreter_lock&) = delete;

    bool usable() const { return usable_; }

private:
    bool usable_;
    PyGILState_STATE state_{};
};

// The pending Python error as the stream's error text. A Ctrl-C that ended the pull is EINTR;
// it is not made pending again, which would raise it a second time wherever the interpreter
// next looks.
int take_python_error(std::string& error) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    // Handles, not objects: an object made of a null handle raises, and an error raised in
    // C code (a signal's KeyboardInterrupt) has no traceback.
    const bp::handle<> kept_type{bp::allow_null(type)};
    const bp::handle<> kept_value{bp::allow_null(value)};
    const bp::handle<> kept_traceback{bp::allow_null(traceback)};
    error = type != nullptr ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "error";
    if (value != nullptr) {
        PyObject* text = PyObject_Str(value);
        const char* utf8 = text != nullptr ? PyUnicode_AsUTF8(text) : nullptr;
        if (utf8 != nullptr && *utf8 != '\0') error = error + ": " + utf8;
        Py_XDECREF(text);
        PyErr_Clear();
    }
    if (type != nullptr && PyErr_GivenExceptionMatches(type, PyExc_KeyboardInterrupt)) return EINTR;
    return EIO;
}

// Runs `pull` with the interpreter lock, its failure as the stream's error.
template <class Pull>
int guarded(c_stream& data, Pull pull) {
    const interpreter_lock lock;
    if (!lock.usable()) {
        data.error = "The interpreter has ended";
        return EIO;
    }
    try {
        return pull();
    } catch (const bp::error_already_set&) {
        return take_python_error(data.error);
    } catch (const std::exception& failure) {
        data.error = failure.what();
        return EIO;
    }
}

int get_schema(ArrowArrayStream* stream, ArrowSchema* out) {
    auto* data = static_cast<c_stream*>(stream->private_data);
    return guarded(*data, [&] {
        export_schema(data->state->source->schema(), *out);
        return 0;
    });
}

int get_next(ArrowArrayStream* stream, ArrowArray* out) {
    auto* data = static_cast<c_stream*>(stream->private_data);
    out->release = nullptr;  // the end, unless a page comes
    return guarded(*data, [&] {
        stream_state& state = *data->state;
        if (state.ended) return 0;
        const bp::object origin{bp::handle<>(bp::borrowed(PyWeakref_GetObject(state.origin.ptr())))};
        if (origin.is_none()) throw std::runtime_error(state.gone);
        std::optional<array_node> page = state.source->next_page(origin);
        if (!page) {
            state.ended = true;
            return 0;
        }
        export_array(std::move(*page), *out);
        return 0;
    });
}

const char* get_last_error(ArrowArrayStream* stream) {
    const auto* data = static_cast<const c_stream*>(stream->private_data);
    return data->error.empty() ? nullptr : data->error.c_str();
}

// Whatever thread releases it; past the interpreter's end what it holds is left.
void release(ArrowArrayStream* stream) {
    auto* data = static_cast<c_stream*>(stream->private_data);
    const interpreter_lock lock;
    if (lock.usable()) delete data;
    stream->release = nullptr;
}

void release_in_capsule(PyObject* capsule) {
    auto* held = static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(capsule, "arrow_array_stream"));
    if (held == nullptr) {
        PyErr_Clear();
        return;
    }
    if (held->release != nullptr) held->release(held);
    delete held;
}

// A new C stream over the pages, in its capsule. The requested schema is a hint that a
// producer may ignore: the batches have one form.
bp::object arrow_c_stream(const table_stream_value& self, const bp::object& /*requested_schema*/) {
    auto held = std::make_unique<ArrowArrayStream>();
    held->get_schema = &get_schema;
    held->get_next = &get_next;
    held->get_last_error = &get_last_error;
    held->release = &release;
    held->private_data = new c_stream{self.state, {}};
    PyObject* made = PyCapsule_New(held.get(), "arrow_array_stream", &release_in_capsule);
    if (made == nullptr) {
        release(held.get());
        bp::throw_error_already_set();
    }
    held.release();
    return bp::object(bp::handle<>(made));
}

bool class_registered() {
    const auto* known = bp::converter::registry::query(bp::type_id<table_stream_value>());
    return known != nullptr && known->m_class_object != nullptr;
}

}  // namespace

void register_table_stream_class() {
    if (class_registered()) return;
    bp::class_<table_stream_value>("TableStream",
                                   "A paged query read as an Arrow stream: hand it to "
                                   "pyarrow.RecordBatchReader.from_stream, polars.from_arrow or DuckDB. Each batch "
                                   "is the next page, asked of the server when the reader pulls it, on the thread "
                                   "of the connection.",
                                   bp::no_init)
        .def("__arrow_c_stream__",
             bp::make_function(&arrow_c_stream, bp::default_call_policies(),
                               (bp::arg("self"), bp::arg("requested_schema") = bp::object())),
             "A new Arrow C stream over the query's next pages, in a PyCapsule.\n\n"
             "@param requested_schema ignored: the batches have one form.\n")
        .def(refuses_pickling("cannot pickle 'TableStream' object: it pulls pages of a query that lives on its "
                              "connection; pickle the table read from it instead"));
}

table_stream_value table_stream(std::unique_ptr<page_source> source, const bp::object& origin, const char* gone) {
    auto state = std::make_shared<stream_state>();
    state->source = std::move(source);
    PyObject* weak = PyWeakref_NewRef(origin.ptr(), nullptr);
    if (weak == nullptr) bp::throw_error_already_set();
    state->origin = bp::object(bp::handle<>(weak));
    state->gone = gone;
    return table_stream_value{std::move(state)};
}

}  // namespace tormo::python::py::arrow
