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
//
// Every field shares one getter, whose call machinery is made once (field.cpp), and the fields
// of one member type share a setter: `self` is taken as any object and the owner found in it,
// so a `self` of another class raises TypeError (as a shared container method does).

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include <boost/mpl/vector.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object.hpp>

#include "python/py/arrow_columns.h"
#include "python/py/container_method.h"
#include "python/py/member_bits.h"
#include "python/py/part_ref.h"
#include "python/py/pickling.h"
#include "python/py/pretty.h"

namespace tormo::python::py {

// An address of its own for each member type.
template <class T>
inline constexpr char member_type_tag = 0;

// A data member of its owner. The owner always holds it, so it never detaches.
template <class Owner, class Member>
struct member_step {
    using owner_type = Owner;
    using value_type = Member;
    // The member pointer's bits (the member's offset), in which the members of one owner
    // differ, and the member's type: the references to the members of every value type share
    // one table (part_table), where two members at one offset (as in a union) stay apart.
    using key_type = std::pair<std::ptrdiff_t, const char*>;
    using key_compare = std::less<key_type>;

    Member Owner::* member;

    key_type key() const { return {member_bits(member), &member_type_tag<Member>}; }
    Member& find(Owner& owner) const { return owner.*member; }
};

// The getter of any field: the binding library makes its call machinery once for all of them
// (field.cpp), and `read` does what depends on the owner's and the member's types.
struct field_getter {
    boost::python::object (*read)(const boost::python::object& self, std::ptrdiff_t member, const char* name);
    std::ptrdiff_t member;  // the member pointer's bits (member_step)
    const char* name;

    boost::python::object operator()(const boost::python::object& self) const { return read(self, member, name); }
};

boost::python::object field_getter_function(const field_getter& getter);

// The setter of any field of a member type: its call machinery is made once per member type,
// and converts the assigned value through the binding library's converters (a value none
// converts raises its ArgumentError).
template <class Member>
struct field_setter {
    void (*write)(const boost::python::object& self, std::ptrdiff_t member, const char* name, const Member& assigned);
    std::ptrdiff_t member;
    const char* name;

    void operator()(const boost::python::object& self, const Member& assigned) const {
        write(self, member, name, assigned);
    }
};

// The setters of one member type's fields, as Python callables: their call machinery is made
// once per member type.
template <class Member>
boost::python::object field_setter_function(const field_setter<Member>& setter) {
    namespace bp = boost::python;
    return bp::make_function(setter, bp::default_call_policies(),
                             boost::mpl::vector3<void, bp::object, const Member&>());
}

// Adds the field `name` to `cls` as a property; a None `setter` makes it read-only.
void add_field_property(const boost::python::object& cls, const char* name, const field_getter& getter,
                        const boost::python::object& setter, const char* doc);

namespace field_detail {

// The owner in `self`, found now; a `self` of another class raises TypeError.
template <class Owner>
Owner& owner_in(const boost::python::object& self, const char* name) {
    return *static_cast<Owner*>(cpp_object_in(self, boost::python::converter::registered<Owner>::converters, name));
}

template <class Owner, class Member, bool by_reference>
boost::python::object read(const boost::python::object& self, std::ptrdiff_t member, const char* name) {
    Owner& owner = owner_in<Owner>(self, name);
    if constexpr (by_reference) {
        return make_ref(self, member_step<Owner, Member>{member_at<Owner, Member>(member)});
    } else {
        return boost::python::object(owner.*member_at<Owner, Member>(member));
    }
}

// The assigned value may live inside the member it replaces (`d.fields = d.fields[0].type.fields`):
// it is copied out before the member changes. Converting it may have run Python code (an
// enumeration asks the object for its class) that moved the owner or removed it from its own
// owner: the owner is found after.
template <class Owner, class Member>
void write(const boost::python::object& self, std::ptrdiff_t member, const char* name, const Member& assigned) {
    Member copy(assigned);
    owner_in<Owner>(self, name).*member_at<Owner, Member>(member) = std::move(copy);
}

}  // namespace field_detail

template <class Owner, class Member>
class field_visitor : public boost::python::def_visitor<field_visitor<Owner, Member>> {
public:
    field_visitor(const char* name, Member Owner::* member, const char* doc, bool writable, bool copied = false)
        : name_(name), member_(member), doc_(doc), writable_(writable), copied_(copied) {}

    template <class Class>
    void visit(Class& cls) const {
        pickle_with_field(cls, name_, member_);
        pretty_with_field(cls, name_, member_);
        const std::ptrdiff_t member = member_bits(member_);
        field_getter getter{&field_detail::read<Owner, Member, false>, member, name_};
        if constexpr (handed_out_by_reference<Member>) {
            if (!copied_) getter.read = &field_detail::read<Owner, Member, true>;
        }
        boost::python::object setter;  // None: read-only
        if (writable_)
            setter = field_setter_function(field_setter<Member>{&field_detail::write<Owner, Member>, member, name_});
        add_field_property(cls, name_, getter, setter, doc_);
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
