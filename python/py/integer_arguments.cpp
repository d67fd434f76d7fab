// Integer arguments from any integer-like object (integer_arguments.h).
#include "python/py/integer_arguments.h"

#include <new>

#include <boost/python/converter/registry.hpp>
#include <boost/python/converter/rvalue_from_python_data.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/object.hpp>
#include <boost/python/type_id.hpp>

namespace tormo::python::py {

namespace {

namespace bp = boost::python;

template <class Integer>
struct from_index {
    // Python ints are the binding library's own to convert.
    static void* convertible(PyObject* object) {
        return !PyLong_Check(object) && PyIndex_Check(object) ? object : nullptr;
    }

    static void construct(PyObject* object, bp::converter::rvalue_from_python_stage1_data* data) {
        const bp::object number{bp::handle<>(PyNumber_Index(object))};
        const Integer value = bp::extract<Integer>(number)();
        void* storage = reinterpret_cast<bp::converter::rvalue_from_python_storage<Integer>*>(data)->storage.bytes;
        new (storage) Integer(value);
        data->convertible = storage;
    }

    static void add() { bp::converter::registry::insert(&convertible, &construct, bp::type_id<Integer>()); }
};

}  // namespace

void register_integer_arguments() {
    // Every integer type but char, which the binding library converts from a one-letter str,
    // and bool.
    from_index<signed char>::add();
    from_index<unsigned char>::add();
    from_index<short>::add();
    from_index<unsigned short>::add();
    from_index<int>::add();
    from_index<unsigned int>::add();
    from_index<long>::add();
    from_index<unsigned long>::add();
    from_index<long long>::add();
    from_index<unsigned long long>::add();
}

}  // namespace tormo::python::py
