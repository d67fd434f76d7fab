#include "python/py/part_ref.h"

#include <cstddef>
#include <memory>
#include <new>

#include <boost/python/instance_holder.hpp>
#include <boost/python/object/inheritance.hpp>
#include <boost/python/object/instance.hpp>

namespace tormo::python::py {

namespace {

namespace bp = boost::python;

// The holder of every part reference's object. The reference lives in the object's storage
// after it, and dies with it.
class part_holder final : public bp::instance_holder {
public:
    part_holder(part_ref_base& ref, bp::type_info value_type) : ref_(ref), value_type_(value_type) {}
    ~part_holder() override { ref_.~part_ref_base(); }

    // What the binding library asks of the object's C++ value, on every use: the part, found
    // again, or a base of its class within it.
    void* holds(bp::type_info wanted, bool /*null_ptr_only*/) override {
        void* part = ref_.get();
        return wanted == value_type_ ? part : bp::objects::find_dynamic_type(part, value_type_, wanted);
    }

private:
    part_ref_base& ref_;
    bp::type_info value_type_;
};

using part_instance = bp::objects::instance<part_holder>;

}  // namespace

bool is_part_reference(PyObject* object) {
    return dynamic_cast<part_holder*>(reinterpret_cast<part_instance*>(object)->objects) != nullptr;
}

part_object make_part_object(PyTypeObject* cls, bp::type_info value_type, const part_ref_base& found,
                             part_ref_base& (*copy)(void* storage, const part_ref_base& from), std::size_t size,
                             std::size_t alignment) {
    // The holder first, where the binding library finds it when the object dies; the
    // reference after it, aligned within the room the allocation leaves for that.
    const std::size_t room = bp::objects::additional_instance_size<part_holder>::value + alignment + size;
    PyObject* raw = cls->tp_alloc(cls, static_cast<Py_ssize_t>(room));
    if (raw == nullptr) bp::throw_error_already_set();
    bp::object object{bp::handle<>(raw)};  // frees it if the copy throws

    auto* instance = reinterpret_cast<part_instance*>(raw);
    void* holder_storage = &instance->storage;
    void* ref_storage = static_cast<char*>(holder_storage) + sizeof(part_holder);
    std::size_t space = alignment + size;
    std::align(alignment, size, ref_storage, space);
    part_ref_base& ref = copy(ref_storage, found);

    (new (holder_storage) part_holder(ref, value_type))->install(raw);
    Py_SET_SIZE(instance, offsetof(part_instance, storage));
    ref.set_self(raw);
    return {std::move(object), &ref};
}

}  // namespace tormo::python::py
