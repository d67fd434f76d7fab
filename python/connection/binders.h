#pragma once
// How every method of `tormo_connection` is bound: a member operation (defun) or a
// classic service sent as it stands (bind_executable_service), with its docstring and
// its keywords, which begin with `self`. A bound method first refuses a call from
// another thread than the connection's own (TormoConnection::check_owner_thread), and a
// call from a search's callback (TormoConnection::check_not_advancing); its waits give up
// the interpreter lock when the connection was made to (TormoConnection::releases_gil). Its result is
// moved into its Python object (py::moved_result): a list of a million accesses is not
// copied once more on its way out. Its class-typed arguments, `self` included, are found
// after all its other arguments are converted (py::ordered_function): converting an int or
// a bool may run Python code that moves or frees a list element passed before it.

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/mpl/size.hpp>
#include <boost/mpl/vector.hpp>
#include <boost/python/args.hpp>
#include <boost/python/class.hpp>

#include "python/connection/service_docstring.h"
#include "python/connection/signal_poll.h"
#include "python/connection/tormo_connection.h"
#include "python/py/class_arguments_last.h"
#include "python/py/moved_result.h"

namespace tormo::python {

using ConnectionClass = boost::python::class_<TormoConnection, boost::noncopyable>;

namespace binding {

// `self`, then the method's own keywords.
template <std::size_t N>
boost::python::detail::keywords<N + 1> with_self(const boost::python::detail::keywords<N>& keywords) {
    boost::python::detail::keywords<N + 1> all;
    all.elements[0].name = "self";
    for (std::size_t i = 0; i < N; ++i) all.elements[i + 1] = keywords.elements[i];
    return all;
}

// An argument as an operation whose waits give up the interpreter lock takes it: a copy of a
// value that a Python object holds (another thread may change or free it meanwhile), the
// argument itself otherwise.
template <class Arg>
using kept_while_released =
    std::conditional_t<std::is_lvalue_reference_v<Arg> && std::is_const_v<std::remove_reference_t<Arg>> &&
                           std::is_class_v<std::remove_cvref_t<Arg>>,
                       std::remove_cvref_t<Arg>, Arg>;

// The Python callable of an operation that takes the connection first: the owner-thread
// check, then the operation, whose waits give up the interpreter lock when the connection
// says so. Its arguments are converted (and copied, then) before, its result after: with the
// lock.
template <class Result, class... Args, class Operation>
auto checked(Operation operation) {
    return [operation](TormoConnection& self, Args... args) -> Result {
        self.check_owner_thread();
        self.check_not_advancing();
        if (!self.releases_gil()) {
            const WaitsGiveUpTheLock waits(false);
            return operation(self, std::forward<Args>(args)...);
        }
        std::tuple<kept_while_released<Args>...> kept(std::forward<Args>(args)...);
        const WaitsGiveUpTheLock waits(true);
        return std::apply([&](auto&... own) -> Result { return operation(self, std::forward<Args>(own)...); }, kept);
    };
}

template <class Result, class... Args>
using signature = boost::mpl::vector<Result, TormoConnection&, Args...>;

template <class Result, class... Args, class Member>
auto member_call(Member member) {
    return checked<Result, Args...>([member](TormoConnection& self, Args... args) -> Result {
        return (self.*member)(std::forward<Args>(args)...);
    });
}

template <class Result, class... Args>
auto callable(Result (TormoConnection::*member)(Args...)) {
    return std::pair(member_call<Result, Args...>(member), signature<Result, Args...>());
}
template <class Result, class... Args>
auto callable(Result (TormoConnection::*member)(Args...) const) {
    return std::pair(member_call<Result, Args...>(member), signature<Result, Args...>());
}

// Service S sent with the method's arguments unchanged, its result returned.
template <class S, class... Args>
auto service_callable(std::tuple<Args...>*) {
    using Result =
        decltype(std::declval<network::CapnpClient&>().template sync_send<S>(std::declval<const Args&>()...));
    auto send = [](TormoConnection& self, const Args&... args) -> Result {
        return self.client().template sync_send<S>(args...);
    };
    return std::pair(checked<Result, const Args&...>(send), signature<Result, const Args&...>());
}
template <class S>
auto service_callable() {
    return service_callable<S>(static_cast<typename S::send_types*>(nullptr));
}

template <class Callable, class Keywords>
void define(ConnectionClass& cls, const char* name, const std::string& doc, Callable callable,
            const Keywords& keywords) {
    cls.def(name, py::ordered_function(callable.first, py::moved_result(), callable.second, with_self(keywords)),
            doc.c_str());
}

// Without keywords of its own the method takes its arguments by position only: the
// binding library would give a lone `self` to the last argument, not the first.
template <class Callable>
void define(ConnectionClass& cls, const char* name, const std::string& doc, Callable callable) {
    constexpr auto arity = boost::mpl::size<decltype(callable.second)>::value - 1;
    if constexpr (arity == 1) {
        cls.def(name,
                py::ordered_function(callable.first, py::moved_result(), callable.second, boost::python::arg("self")),
                doc.c_str());
    } else {
        cls.def(name, py::ordered_function(callable.first, py::moved_result(), callable.second), doc.c_str());
    }
}

}  // namespace binding

// A member operation as the method `name`, with the docstring unchanged.
template <class Member, class... Keywords>
void defun(ConnectionClass& cls, const char* name, const char* doc, Member member, const Keywords&... keywords) {
    binding::define(cls, name, doc, binding::callable(member), keywords...);
}

// A member operation that sends classic service S, with the service's docstring.
template <class S, class Member, class... Keywords>
    requires std::is_member_function_pointer_v<Member>
void bind_executable_service(ConnectionClass& cls, const char* name, const char* doc, Member member,
                             const Keywords&... keywords) {
    binding::define(cls, name, generate_executable_description<S>(doc), binding::callable(member), keywords...);
}

// Classic service S as the method `name`: its Python arguments are the service's, sent
// unchanged and in order, and it returns the service's result.
template <class S, class... Keywords>
    requires(!std::is_member_function_pointer_v<Keywords> && ...)
void bind_executable_service(ConnectionClass& cls, const char* name, const char* doc, const Keywords&... keywords) {
    binding::define(cls, name, generate_executable_description<S>(doc), binding::service_callable<S>(), keywords...);
}

}  // namespace tormo::python
