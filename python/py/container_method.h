#pragma once
// Methods that every list class shares (and every map class, every optional class): one
// body, compiled once, bound to each class with the table of plain functions that reaches
// its C++ type (list.h, map.h, optional.h). The binding library then makes its call
// machinery once per signature instead of once per method of every container type, which
// was most of the binding layer's compile time and code.
//
// `self` is taken as a plain Python object, and the body finds the C++ container in it
// after converting every other argument (a conversion may run Python code that moves the
// container: class_arguments_last.h), with no Python code between finding and using it.
// A `self` of another class raises TypeError; the docstring's signature line shows
// `(object)arg1` for it.

#include <boost/mpl/vector.hpp>
#include <boost/python/converter/registrations.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object.hpp>
#include <boost/python/object/add_to_namespace.hpp>

namespace tormo::python::py {

// The C++ object that `self` holds for the class of `registration`. Raises TypeError
// "descriptor '<method>' requires a '<class>' object but received '<type>'" when it holds
// none.
void* cpp_object_in(const boost::python::object& self, const boost::python::converter::registration& registration,
                    const char* method);

// Raises that TypeError.
[[noreturn]] void raise_wrong_self(const boost::python::object& self,
                                   const boost::python::converter::registration& registration, const char* method);

// What a shared body knows of the method it runs as: the table of the class it is bound
// to, and its name.
template <class Table>
struct bound_method {
    const Table* type;
    const char* name;

    // The container in `self`, found now.
    void* container_in(const boost::python::object& self) const {
        return cpp_object_in(self, *type->registration, name);
    }
};

template <class Table, class Result, class... Arguments>
using shared_body = Result (*)(const bound_method<Table>&, const boost::python::object& self, Arguments...);

// The callable the binding library calls: one type for every class that a body is bound to.
template <class Table, class Result, class... Arguments>
struct shared_method {
    bound_method<Table> method;
    shared_body<Table, Result, Arguments...> body;

    Result operator()(const boost::python::object& self, Arguments... arguments) const {
        return body(method, self, arguments...);
    }
};

// `body` as a Python callable for the class whose table is `type`, as its method `name`.
template <class Table, class Result, class... Arguments>
boost::python::object shared_function(const Table& type, const char* name,
                                      shared_body<Table, Result, Arguments...> body) {
    namespace bp = boost::python;
    return bp::make_function(shared_method<Table, Result, Arguments...>{{&type, name}, body},
                             bp::default_call_policies(), boost::mpl::vector<Result, bp::object, Arguments...>());
}

// Binds `body` as the method `name` of `cls`, the class whose table is `type`.
template <class Table, class Result, class... Arguments>
void def_shared(const boost::python::object& cls, const Table& type, const char* name,
                shared_body<Table, Result, Arguments...> body) {
    boost::python::objects::add_to_namespace(cls, name, shared_function(type, name, body));
}

}  // namespace tormo::python::py
