#pragma once
// References from Python into storage that another Python object owns: a class-typed
// member of a value, an element of a list, the value of a map entry, the value of an
// optional. All four are one mechanism, part_ref: the owner's Python object plus a step
// that finds the part again in the owner, run on every access. The owner object may itself
// be a part_ref, so a chain of them resolves from its outermost owner each time, and raises
// once what it named is gone instead of reading freed or moved memory.
//
// A part_ref is canonical: while it lives, asking for the same part of the same owner object
// gives the same Python object. A list or map reached through its owner thus has one Python
// object however often it is read, and the references into it are filed under that object
// (never under a C++ address), so that an edit through the list finds them to shift them or
// to hand them a copy of the element it removes. A part_ref's destructor only takes it out
// of that file; it never looks a container up and cannot throw.

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/object.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/converter/registry.hpp>
#include <boost/python/type_id.hpp>

#include "python/py/raise.h"
#include "python/py/recursion_bound.h"

namespace tormo::python::py {

// Whether Python gets a reference into the owner for a part of this type (class types
// other than strings) rather than a copy.
template <class Data>
constexpr bool handed_out_by_reference = std::is_class_v<Data> && !std::is_same_v<Data, std::string>;

// A copy of `object` as a T, through the converters registered for T (T's class first,
// then implicit conversions such as a Python int); nothing when none applies. A copy, so
// that the object may refer into the very container it is then stored in.
template <class T>
std::optional<T> converted(PyObject* object) {
    boost::python::extract<T> value(object);
    if (!value.check()) return std::nullopt;
    return T(value());
}

template <class Step>
class part_ref;

// Each owner of a chain of part_refs resolves through its own owner, one C++ call deeper
// each: a chain as deep as a recursive value allows (a type description reached through
// thousands of fields) is bounded.
struct finding_a_part {
    static constexpr const char* exceeded = "maximum recursion depth exceeded while finding a part of a value";
};

// The live part_refs whose steps name their parts by keys of one type, filed by owner object
// and by key: one table for the elements of every list type, one for the members of every
// value type, and so on, so that the code of each table is made once. An owner's parts are
// all of one step type, or of steps whose keys never meet (a member's key holds its type):
// what the table files under an owner and a key is a part_ref of the step type that asks.
// Only canonical references are filed, and each removes itself when it dies or is detached.
template <class Key, class Compare>
class part_table {
public:
    using by_key = std::map<Key, void*, Compare>;

    static void* find(PyObject* owner, const Key& key) {
        auto parts = table().find(owner);
        if (parts == table().end()) return nullptr;
        by_key& filed = parts->second;  // never empty
        // Past the last one, as in iteration: no search.
        if (filed.key_comp()(std::prev(filed.end())->first, key)) return nullptr;
        auto found = filed.find(key);
        return found == filed.end() ? nullptr : found->second;
    }

    // The references into one owner, in key order, or null when there is none.
    static by_key* of(PyObject* owner) {
        auto parts = table().find(owner);
        return parts == table().end() ? nullptr : &parts->second;
    }

    static std::pair<by_key*, typename by_key::iterator> add(PyObject* owner, const Key& key, void* ref) {
        by_key& parts = table()[owner];
        // Iteration files its references in increasing order: constant time at the end.
        return {&parts, parts.emplace_hint(parts.end(), key, ref)};
    }

    static void remove(PyObject* owner, by_key& parts, typename by_key::iterator where) noexcept {
        parts.erase(where);
        if (parts.empty()) table().erase(owner);
    }

private:
    // Never destroyed: a reference that Python releases late at exit still finds it.
    static std::unordered_map<PyObject*, by_key>& table() {
        static auto* parts = new std::unordered_map<PyObject*, by_key>();
        return *parts;
    }
};

// The live part_refs of one step type, in the table of its key type.
template <class Step>
class live_parts {
    using table = part_table<typename Step::key_type, typename Step::key_compare>;

public:
    using key_type = typename Step::key_type;
    using by_key = typename table::by_key;

    static part_ref<Step>* find(PyObject* owner, const key_type& key) {
        return static_cast<part_ref<Step>*>(table::find(owner, key));
    }

    static by_key* of(PyObject* owner) { return table::of(owner); }

    static void add(PyObject* owner, part_ref<Step>& ref) {
        auto [parts, where] = table::add(owner, ref.step().key(), &ref);
        ref.filed(parts, where);
    }

    static void remove(PyObject* owner, by_key& parts, typename by_key::iterator where) noexcept {
        table::remove(owner, parts, where);
    }
};

// What every part reference is to its Python object, whatever its step.
class part_ref_base {
public:
    part_ref_base() = default;
    part_ref_base(const part_ref_base&) = delete;
    part_ref_base& operator=(const part_ref_base&) = delete;
    virtual ~part_ref_base() = default;

    // The part: found in its owner now (raising when the owner no longer holds it), or the
    // copy the reference holds once its owner removed it.
    virtual void* get() const = 0;

    // The Python object that holds this reference: what asking for the same part again gives.
    PyObject* self() const { return self_; }
    void set_self(PyObject* self) { self_ = self; }

private:
    PyObject* self_ = nullptr;  // borrowed: the object owns this reference
};

// A part reference's Python object, and the reference it holds.
struct part_object {
    boost::python::object object;
    part_ref_base* ref;
};

// A new Python object of class `cls` that holds a copy of `found`, made by `copy` in the
// object's own storage (`size` bytes aligned to `alignment`), and in which the binding library
// finds a `value_type` (part_ref.cpp). Every part reference's object is made here, with one
// holder for all of them: the binding library's own pointer holder would make its code again
// for each step.
part_object make_part_object(PyTypeObject* cls, boost::python::type_info value_type, const part_ref_base& found,
                             part_ref_base& (*copy)(void* storage, const part_ref_base& from), std::size_t size,
                             std::size_t alignment);

// Whether `object`, an object of one of the module's classes, refers to a part of another
// object rather than holding its value itself.
bool is_part_reference(PyObject* object);

// The Python class of `part`: its dynamic type's when it is polymorphic and that has one.
template <class Value>
PyTypeObject* class_of_part(const Value* part) {
    if constexpr (std::is_polymorphic_v<Value>) {
        const auto* dynamic = boost::python::converter::registry::query(boost::python::type_info(typeid(*part)));
        if (dynamic != nullptr && dynamic->m_class_object != nullptr) return dynamic->m_class_object;
    }
    return boost::python::converter::registered<Value>::converters.get_class_object();
}

// A reference to a part of an owner object, held by a Python object of the part's class.
//
// A Step is a small value with `owner_type`, `value_type`, `key_type` and its order
// `key_compare`, `key()` naming the part within its owner, and `value_type& find(owner_type&)
// const`, which raises when the owner no longer holds the part.
template <class Step>
class part_ref final : public part_ref_base {
public:
    using owner_type = typename Step::owner_type;
    using element_type = typename Step::value_type;
    using parts = live_parts<Step>;

    part_ref(boost::python::object owner, Step step) : owner_(std::move(owner)), step_(std::move(step)) {}
    // Copies are not filed; only the one inside its Python object is.
    part_ref(const part_ref& other) : owner_(other.owner_), step_(other.step_) {}
    ~part_ref() override {
        if (file_ != nullptr) parts::remove(owner_.ptr(), *file_, where_);
    }

    void* get() const override {
        if (copy_) return copy_.get();
        recursion_bound<finding_a_part> deeper;
        owner_type& owner = boost::python::extract<owner_type&>(owner_)();
        return &step_.find(owner);
    }

    static part_ref_base& copy_into(void* storage, const part_ref_base& from) {
        return *new (storage) part_ref(static_cast<const part_ref&>(from));
    }

    const Step& step() const { return step_; }

    // The owner removes the part: from now on the reference holds a copy of its own and
    // leaves the owner.
    void detach(owner_type& owner) {
        copy_ = std::make_unique<element_type>(step_.find(owner));
        unfile();
        owner_ = boost::python::object();
    }

    // The owner moved the part to another key (an index after an edit of a list).
    void rekey(typename Step::key_type key) {
        PyObject* owner = owner_.ptr();
        unfile();
        step_.set_key(std::move(key));
        parts::add(owner, *this);
    }

    void filed(typename parts::by_key* file, typename parts::by_key::iterator where) {
        file_ = file;
        where_ = where;
    }

private:
    void unfile() {
        if (file_ != nullptr) parts::remove(owner_.ptr(), *file_, where_);
        file_ = nullptr;
    }

    boost::python::object owner_;
    Step step_;
    std::unique_ptr<element_type> copy_;
    typename parts::by_key* file_ = nullptr;
    typename parts::by_key::iterator where_{};
};

// The Python object that refers to the part `step` of `owner`: the living one if there is
// one, else a new one of the part's class. Raises now if the owner does not hold the part.
template <class Step>
boost::python::object make_ref(boost::python::object owner, Step step) {
    namespace bp = boost::python;
    using ref = part_ref<Step>;
    using value = typename Step::value_type;
    if (ref* alive = ref::parts::find(owner.ptr(), step.key())) {
        return bp::object(bp::handle<>(bp::borrowed(alive->self())));
    }
    const ref found(owner, std::move(step));
    const auto* part = static_cast<const value*>(found.get());
    auto [result, held] =
        make_part_object(class_of_part(part), bp::type_id<value>(), found, &ref::copy_into, sizeof(ref), alignof(ref));
    ref::parts::add(owner.ptr(), static_cast<ref&>(*held));
    return result;
}

}  // namespace tormo::python::py
