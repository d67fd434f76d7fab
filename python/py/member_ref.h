#pragma once
// References into storage that another Python object owns: a class-typed member of a
// value, the value of an optional, an entry of a map.
//
// Every class-typed member of a bound value type (another value type, a list, a map or an
// optional wrapper) is bound with member_property, never with def_readwrite: the binding
// library's own reference to a member is the member's address, which the owner frees or
// moves when it is itself replaced, emptied or moved (an element of a list that grows, the
// value of an optional that is emptied). Strings, numbers, bools and enumerations are
// handed out as copies and keep def_readwrite.
//
// Not covered yet: a list or map member of a value that itself sits in a list or an
// optional. The indexing suites file their element proxies under the address of the list,
// which such an owner moves or frees, and a proxy that cannot find its list any more
// cannot be released cleanly.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/mpl/vector.hpp>
#include <boost/python/back_reference.hpp>
#include <boost/python/converter/registry.hpp>
#include <boost/python/data_members.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object.hpp>
#include <boost/python/register_ptr_to_python.hpp>
#include <boost/python/type_id.hpp>

namespace tormo::python::py {

// Whether Python gets a reference into the owner for a part of this type (class types
// other than strings) rather than a copy.
template <class Data>
constexpr bool handed_out_by_reference = std::is_class_v<Data> && !std::is_same_v<Data, std::string>;

// A Python object of Value's class that refers to a Value inside an Owner. It holds the
// owner's Python object rather than the address of the value, and finds the value again
// on every access with `Access` (a pointer to a data member, or a function object): the
// owner stays alive while the reference lives, an owner that moved is followed, and an
// owner that no longer holds the value raises instead of handing out freed memory. The
// owner object may itself be such a reference or a list element, which finds its own
// owner in turn, so a chain of them resolves from the outermost owner on every access.
template <class Owner, class Value, class Access = Value Owner::*>
class member_ref {
public:
    using element_type = Value;

    member_ref(boost::python::object owner, Access access) : owner_(std::move(owner)), access_(std::move(access)) {}

    Value* get() const {
        Owner& owner = boost::python::extract<Owner&>(owner_)();
        return &std::invoke(access_, owner);
    }

private:
    boost::python::object owner_;
    Access access_;
};

// Found by the binding library's holders through argument-dependent lookup.
template <class Owner, class Value, class Access>
Value* get_pointer(const member_ref<Owner, Value, Access>& ref) {
    return ref.get();
}

// Lets a member_ref type reach Python as an object of its value's class. Owners of the
// same types share the conversion, which the binding library takes only once.
template <class Ref>
void register_member_ref() {
    const auto* known = boost::python::converter::registry::query(boost::python::type_id<Ref>());
    if (known == nullptr || known->m_to_python == nullptr) boost::python::register_ptr_to_python<Ref>();
}

// The read/write property of a class-typed data member, for `class_::def`:
// `.def(py::member_property("start", &logical_address_range::start, "doc"))`. The getter
// hands out a member_ref; the setter copies the assigned value into the member.
template <class Owner, class Member>
class member_property : public boost::python::def_visitor<member_property<Owner, Member>> {
    static_assert(handed_out_by_reference<Member>, "strings, numbers and enumerations are copies: use def_readwrite");

public:
    member_property(const char* name, Member Owner::*member, const char* doc = nullptr)
        : name_(name), member_(member), doc_(doc) {}

    // Without setter: assigning the property raises AttributeError, while the member can
    // still be changed through the object that the getter hands out.
    member_property& read_only() {
        writable_ = false;
        return *this;
    }

    template <class Class>
    void visit(Class& cls) const {
        namespace bp = boost::python;
        register_member_ref<member_ref<Owner, Member>>();
        auto get_ref = [member = member_](bp::back_reference<Owner&> owner) {
            return bp::object(member_ref<Owner, Member>(owner.source(), member));
        };
        const bp::object getter = bp::make_function(get_ref, bp::default_call_policies(),
                                                    boost::mpl::vector2<bp::object, bp::back_reference<Owner&>>());
        if (writable_) {
            cls.add_property(name_, getter, bp::make_setter(member_), doc_);
        } else {
            cls.add_property(name_, getter, doc_);
        }
    }

private:
    const char* name_;
    Member Owner::*member_;
    const char* doc_;
    bool writable_ = true;
};

}  // namespace tormo::python::py
