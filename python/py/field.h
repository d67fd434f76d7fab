#pragma once
// The properties of a value class's data members: `py::field` (read/write) and
// `py::read_only_field`, used in a class_ chain as `.def(py::field("start", &Range::start,
// "doc"))`. The member's type chooses what Python gets: a copy for strings, numbers, bools
// and enumerations; for class types (values, lists, maps, optionals) a reference that finds
// the member through its owner on every access (part_ref). A setter copies the assigned
// value, then moves the copy into the member; a read-only field has no setter, but what it
// hands out by reference stays changeable through its own properties and methods.
//
// The class pickles and copies by its fields (pickling.h).
//
// `py::copied_field` hands out a copy whatever the member's type: for value handles whose
// Python object hashes by its value (a register), so that an object kept in a set or a dict
// never changes under it when the owner's member is reassigned.

#include <bit>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include <boost/mpl/vector.hpp>
#include <boost/python/back_reference.hpp>
#include <boost/python/data_members.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object.hpp>
#include <boost/python/return_by_value.hpp>
#include <boost/python/return_value_policy.hpp>

#include "python/py/part_ref.h"
#include "python/py/pickling.h"
#include "python/py/property_docstrings.h"

namespace tormo::python::py {

// A data member of its owner. The owner always holds it, so it never detaches.
template <class Owner, class Member>
struct member_step {
    using owner_type = Owner;
    using value_type = Member;
    // The member pointer's bits (the member's offset): members of one owner differ in it.
    using key_type = std::ptrdiff_t;
    using key_compare = std::less<key_type>;
    static_assert(sizeof(Member Owner::*) == sizeof(key_type));

    Member Owner::* member;

    key_type key() const { return std::bit_cast<key_type>(member); }
    Member& find(Owner& owner) const { return owner.*member; }
};

template <class Owner, class Member>
class field_visitor : public boost::python::def_visitor<field_visitor<Owner, Member>> {
public:
    field_visitor(const char* name, Member Owner::* member, const char* doc, bool writable, bool copied = false)
        : name_(name), member_(member), doc_(doc), writable_(writable), copied_(copied) {}

    template <class Class>
    void visit(Class& cls) const {
        namespace bp = boost::python;
        pickle_with_field(cls, name_, member_);
        property_docstrings docstrings;
        bp::object get;
        if constexpr (handed_out_by_reference<Member>) {
            auto getter = [member = member_](bp::back_reference<Owner&> owner) {
                return make_ref(owner.source(), member_step<Owner, Member>{member});
            };
            get = bp::make_function(getter, bp::default_call_policies(),
                                    boost::mpl::vector2<bp::object, bp::back_reference<Owner&>>());
        }
        if (!handed_out_by_reference<Member> || copied_) {
            get = bp::make_getter(member_, bp::return_value_policy<bp::return_by_value>());
        }
        if (writable_) {
            // The assigned value may live inside the member it replaces
            // (`d.fields = d.fields[0].type.fields`): it is copied out before the member changes.
            // Converting it may run Python code (an enumeration asks the object for its class)
            // that moves the owner or removes it from its own owner: the owner is found after.
            auto setter = [member = member_](bp::back_reference<Owner&> owner, const Member& assigned) {
                Member copy(assigned);
                bp::extract<Owner&>(owner.source())().*member = std::move(copy);
            };
            bp::object set = bp::make_function(setter, bp::default_call_policies(),
                                               boost::mpl::vector3<void, bp::back_reference<Owner&>, const Member&>());
            cls.add_property(name_, get, set, doc_);
        } else {
            cls.add_property(name_, get, doc_);
        }
    }

private:
    const char* name_;
    Member Owner::* member_;
    const char* doc_;
    bool writable_;
    bool copied_;
};

template <class Owner, class Member>
field_visitor<Owner, Member> field(const char* name, Member Owner::* member, const char* doc = nullptr) {
    return {name, member, doc, true};
}

template <class Owner, class Member>
field_visitor<Owner, Member> read_only_field(const char* name, Member Owner::* member, const char* doc = nullptr) {
    return {name, member, doc, false};
}

template <class Owner, class Member>
field_visitor<Owner, Member> copied_field(const char* name, Member Owner::* member, const char* doc = nullptr) {
    return {name, member, doc, true, true};
}

// A data member that Owner inherits from a base without a Python class of its own, as a
// member of Owner, so that its property takes Owner's objects:
// `py::field("take", py::member_of<Query>(&Query::take))`.
template <class Owner, class Base, class Member>
constexpr Member Owner::* member_of(Member Base::* member) {
    static_assert(std::is_base_of_v<Base, Owner>);
    return member;
}

}  // namespace tormo::python::py
