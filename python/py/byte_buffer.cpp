// The buffer of a byte list (byte_buffer.h).
#include "python/py/byte_buffer.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/mpl/vector.hpp>
#include <boost/python/args.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object/add_to_namespace.hpp>

#include "python/py/container_method.h"
#include "python/py/part_ref.h"
#include "python/py/raise.h"

namespace tormo::python::py {

namespace {

namespace bp = boost::python;
using byte_list = std::vector<std::uint8_t>;

// The class's registration: a buffer slot has no room for it.
const bp::converter::registration* byte_list_class = nullptr;

// How many views of each owned list exist, by the list's object: none is filed while none
// exists. Never destroyed: a view that Python releases late at exit still finds it.
std::unordered_map<PyObject*, Py_ssize_t>& exports() {
    static auto* counts = new std::unordered_map<PyObject*, Py_ssize_t>();
    return *counts;
}

// An empty list may have no storage at all; a view needs an address.
void* first_byte(byte_list& bytes) {
    static std::uint8_t none = 0;
    return bytes.empty() ? &none : bytes.data();
}

void forget_export(PyObject* list_object) {
    auto found = exports().find(list_object);
    if (found != exports().end() && --found->second == 0) exports().erase(found);
}

bp::object borrowed_object(PyObject* object) { return bp::object(bp::handle<>(bp::borrowed(object))); }

int get_buffer(PyObject* self, Py_buffer* view, int flags) {
    try {
        if (view == nullptr) raise(PyExc_BufferError, "a byte list gives its buffer to a view only");
        auto& bytes = *static_cast<byte_list*>(cpp_object_in(borrowed_object(self), *byte_list_class, "__buffer__"));
        const auto size = static_cast<Py_ssize_t>(bytes.size());
        if (is_part_reference(self)) {
            auto copy = std::make_unique<byte_list>(bytes);
            if (PyBuffer_FillInfo(view, self, first_byte(*copy), size, 1, flags) < 0) return -1;
            view->internal = copy.release();
            return 0;
        }
        ++exports()[self];  // first: nothing fails after the view holds its reference
        if (PyBuffer_FillInfo(view, self, first_byte(bytes), size, 0, flags) < 0) {
            forget_export(self);
            return -1;
        }
        return 0;
    } catch (...) {
        bp::handle_exception();
        return -1;
    }
}

void release_buffer(PyObject* self, Py_buffer* view) {
    if (view->internal != nullptr) {
        delete static_cast<byte_list*>(view->internal);
        return;
    }
    forget_export(self);
}

// What `__buffer__` gives on Python versions that ask for it by name: a memoryview of the
// list, writable when asked and the list allows it.
bp::object buffer_of(const bp::object& self, int flags) {
    bp::object view{bp::handle<>(PyMemoryView_FromObject(self.ptr()))};
    if ((flags & PyBUF_WRITABLE) != 0 && PyMemoryView_GET_BUFFER(view.ptr())->readonly != 0) {
        raise(PyExc_BufferError, "Object is not writable.");
    }
    return view;
}

}  // namespace

void refuse_resize_while_exported(PyObject* list_object) {
    if (exports().count(list_object) != 0) {
        raise(PyExc_BufferError, "Existing exports of data: object cannot be re-sized");
    }
}

void export_bytes_as_buffer(const bp::object& list_class, const bp::converter::registration& registration) {
    byte_list_class = &registration;
    bp::objects::add_to_namespace(
        list_class, "__buffer__",
        bp::make_function(&buffer_of, bp::default_call_policies(), (bp::arg("self"), bp::arg("flags")),
                          boost::mpl::vector3<bp::object, const bp::object&, int>()),
        "A memoryview of the bytes where the list holds them (a read-only copy for a list held by "
        "another object). @param flags: the buffer flags asked for");

    // Restoring a pickled state replaces the list's storage.
    const bp::object restore = list_class.attr("__setstate__");
    auto guarded = [restore](const bp::object& self, const bp::object& state) {
        refuse_resize_while_exported(self.ptr());
        restore(self, state);
    };
    bp::objects::add_to_namespace(list_class, "__setstate__",
                                  bp::make_function(guarded, bp::default_call_policies(),
                                                    boost::mpl::vector3<void, const bp::object&, const bp::object&>()));

    // Set after the methods above: adding `__buffer__` to a class makes newer Python versions
    // fill these slots with a call of it.
    auto* type = reinterpret_cast<PyHeapTypeObject*>(list_class.ptr());
    type->as_buffer.bf_getbuffer = &get_buffer;
    type->as_buffer.bf_releasebuffer = &release_buffer;
    type->ht_type.tp_as_buffer = &type->as_buffer;
    PyType_Modified(&type->ht_type);
}

}  // namespace tormo::python::py
