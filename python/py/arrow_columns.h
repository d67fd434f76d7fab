#pragma once
// Arrow columns of the module's values, built from the C++ values without a Python object per
// row. A column's type follows the C++ type: an integer keeps its width and sign, a bool is a
// bool, an enumeration is a dictionary of its names, a string is utf8 text, a byte list binary,
// an optional a nullable column, a list a list column, a map a map column, a register its
// name, a value that stands for a code (a taint warning) that code, and a class value (a record, an address) a struct
// of the fields its binding registers with py::field (the list that pickling walks), named by their Python properties.
//
// A column takes its values in strided runs (`add`): a list's elements, or one field of each
// of them, in one call per column, not one per row. What a column exports is an array that
// owns copies of the values: it outlives the list it was made from, and its release callback
// needs neither the interpreter nor the thread that made it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/python/converter/registered.hpp>
#include <boost/python/converter/registry.hpp>
#include <boost/python/type_id.hpp>

#include "arch/register.h"
#include "python/py/arrow_abi.h"
#include "python/py/pickling.h"

namespace tormo::python::py::arrow {

// An Arrow type, as a tree of plain values until it is exported.
struct schema_node {
    std::string format;
    std::string name;
    std::vector<std::pair<std::string, std::string>> metadata;
    std::int64_t flags = 0;
    std::vector<schema_node> children;
    std::shared_ptr<schema_node> dictionary;
};

inline schema_node of_format(const char* format) {
    schema_node node;
    node.format = format;
    return node;
}

// One buffer of an array: where its bytes are and what keeps them.
struct buffer {
    const void* data = nullptr;
    std::shared_ptr<const void> keeper;
};

// An array of values, as a tree until it is exported.
struct array_node {
    std::int64_t length = 0;
    std::int64_t null_count = 0;
    std::vector<buffer> buffers;
    std::vector<array_node> children;
    std::shared_ptr<array_node> dictionary;
};

// A buffer that owns `values` (an empty one points at a zero byte, never at null).
template <class Vector>
buffer owned_buffer(Vector&& values) {
    auto kept = std::make_shared<std::decay_t<Vector>>(std::forward<Vector>(values));
    static const std::uint64_t zero = 0;
    const void* data = kept->empty() ? static_cast<const void*>(&zero) : static_cast<const void*>(kept->data());
    return {data, std::move(kept)};
}

// Fills `out` from `node`; `out` then owns what it points to (arrow_columns.cpp).
void export_schema(schema_node node, ArrowSchema& out);
void export_array(array_node node, ArrowArray& out);

// The Python class name that a column's metadata gives for values of a C++ type.
template <class T>
std::string python_class_name() {
    if constexpr (std::is_same_v<T, bool>) {
        return "bool";
    } else if constexpr (std::is_integral_v<T>) {
        return "int";
    } else if constexpr (std::is_floating_point_v<T>) {
        return "float";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "str";
    } else {
        return pickling_detail::class_name<T>();
    }
}

// Bits, least significant first, as Arrow packs validity and bools.
class bits {
public:
    void add(bool bit, std::size_t count);
    std::size_t size() const { return size_; }
    std::vector<std::uint8_t> take() {
        size_ = 0;
        return std::exchange(bytes_, {});
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t size_ = 0;
};

// A column of values of one C++ type, with the nulls that an optional puts in it.
class column {
public:
    virtual ~column() = default;

    // Appends `count` values: the first at `first`, each next `stride` bytes further (a stride
    // of 0 repeats one value). An empty list's `first` may be null: nothing is read then.
    void add(const std::byte* first, std::size_t stride, std::size_t count) {
        if (count == 0) return;
        add_values(first, stride, count);
        mark(true, count);
    }
    // Appends `count` nulls (a default value stands in each place).
    void add_nulls(std::size_t count) {
        add_defaults(count);
        mark(false, count);
    }

    // The column's type, named `name`.
    schema_node schema(const std::string& name, bool nullable) const;
    // The values added so far, moved into an array; the column starts empty again.
    array_node finish();

protected:
    virtual void add_values(const std::byte* first, std::size_t stride, std::size_t count) = 0;
    virtual void add_defaults(std::size_t count) = 0;
    // The type, without name and nullability; the class name is the values' Python class.
    virtual schema_node type() const = 0;
    virtual std::string class_name() const = 0;
    // The array's buffers after the validity bitmap, children and dictionary.
    virtual void finish_values(array_node& array) = 0;

private:
    void mark(bool valid, std::size_t count);

    std::size_t length_ = 0;
    std::size_t null_count_ = 0;
    bits validity_;  // made at the first null
};

template <class T>
std::unique_ptr<column> make_column();

namespace columns {

// A column over values of T, whose nulls stand in for a default value of T.
template <class T>
class typed : public column {
protected:
    void add_defaults(std::size_t count) override {
        static const T standin = pickling_detail::default_value<T>();
        add_values(reinterpret_cast<const std::byte*>(&standin), 0, count);
    }
    std::string class_name() const override { return python_class_name<T>(); }

    template <class Each>
    static void for_each(const std::byte* first, std::size_t stride, std::size_t count, Each each) {
        for (std::size_t row = 0; row < count; ++row) each(*reinterpret_cast<const T*>(first + row * stride));
    }
};

// The format letter of a fixed-width number.
template <class Number>
constexpr const char* number_format() {
    if constexpr (std::is_floating_point_v<Number>) {
        return sizeof(Number) == 4 ? "f" : "g";
    } else {
        constexpr bool is_signed = std::is_signed_v<Number>;
        switch (sizeof(Number)) {
            case 1: return is_signed ? "c" : "C";
            case 2: return is_signed ? "s" : "S";
            case 4: return is_signed ? "i" : "I";
            default: return is_signed ? "l" : "L";
        }
    }
}

template <class Number>
class number final : public typed<Number> {
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        const std::size_t at = values_.size();
        values_.resize(at + count);
        Number* out = values_.data() + at;
        if (stride == sizeof(Number)) {
            std::memcpy(out, first, count * sizeof(Number));
        } else {
            for (std::size_t row = 0; row < count; ++row) std::memcpy(out + row, first + row * stride, sizeof(Number));
        }
    }
    schema_node type() const override { return of_format(number_format<Number>()); }
    void finish_values(array_node& array) override {
        array.buffers.push_back(owned_buffer(std::exchange(values_, {})));
    }

    std::vector<Number> values_;
};

class boolean final : public typed<bool> {
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        for_each(first, stride, count, [this](bool value) { values_.add(value, 1); });
    }
    schema_node type() const override { return of_format("b"); }
    void finish_values(array_node& array) override { array.buffers.push_back(owned_buffer(values_.take())); }

    bits values_;
};

// utf8 text or binary bytes, with 32-bit offsets (arrow_columns.cpp).
class variable_bytes : public column {
public:
    explicit variable_bytes(bool text) : text_(text) {}

protected:
    void add_bytes(const void* data, std::size_t size);
    schema_node type() const override { return of_format(text_ ? "u" : "z"); }
    void finish_values(array_node& array) override;

private:
    bool text_;
    std::vector<std::int32_t> offsets_{0};
    std::vector<std::uint8_t> data_;
};

template <class T>
class bytes_of final : public variable_bytes {
public:
    bytes_of() : variable_bytes(std::is_same_v<T, std::string>) {}

private:
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        for (std::size_t row = 0; row < count; ++row) {
            const T& value = *reinterpret_cast<const T*>(first + row * stride);
            add_bytes(value.data(), value.size());
        }
    }
    void add_defaults(std::size_t count) override {
        for (std::size_t row = 0; row < count; ++row) add_bytes(nullptr, 0);
    }
    std::string class_name() const override { return python_class_name<T>(); }
};

// A register, by its name.
class register_name final : public variable_bytes {
public:
    register_name() : variable_bytes(true) {}

private:
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        for (std::size_t row = 0; row < count; ++row) {
            const std::string& name = reinterpret_cast<const arch::Register*>(first + row * stride)->name();
            add_bytes(name.data(), name.size());
        }
    }
    void add_defaults(std::size_t count) override {
        for (std::size_t row = 0; row < count; ++row) add_bytes(nullptr, 0);
    }
    std::string class_name() const override { return python_class_name<arch::Register>(); }
};

// The names of an enumeration's values, from its Python class, and the dictionary index of
// each number (arrow_columns.cpp). A number that the class does not name is named by its
// decimal digits, added at the end.
class enumeration_names {
public:
    explicit enumeration_names(PyTypeObject* cls);
    std::int32_t index_of(std::int64_t number);
    array_node dictionary() const;

private:
    std::vector<std::string> names_;
    std::unordered_map<std::int64_t, std::int32_t> index_;
    std::vector<std::int32_t> small_;  // index_ for the numbers 0..255, -1 for none
};

template <class Enumeration>
class enumeration final : public typed<Enumeration> {
public:
    enumeration() : names_(boost::python::converter::registered<Enumeration>::converters.m_class_object) {}

private:
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        this->for_each(first, stride, count, [this](Enumeration value) {
            indices_.push_back(names_.index_of(static_cast<std::int64_t>(value)));
        });
    }
    schema_node type() const override {
        schema_node node = of_format("i");
        node.dictionary = std::make_shared<schema_node>(of_format("u"));
        return node;
    }
    void finish_values(array_node& array) override {
        array.buffers.push_back(owned_buffer(std::exchange(indices_, {})));
        array.dictionary = std::make_shared<array_node>(names_.dictionary());
    }

    enumeration_names names_;
    std::vector<std::int32_t> indices_;
};

// A value handle that stands for a code (a taint warning): the code.
template <class T>
inline constexpr bool is_code = std::is_class_v<T> && std::is_convertible_v<const T&, std::uint16_t>;

template <class T>
class code final : public typed<T> {
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        this->for_each(first, stride, count, [this](const T& value) { codes_.push_back(value); });
    }
    schema_node type() const override { return of_format("S"); }
    void finish_values(array_node& array) override { array.buffers.push_back(owned_buffer(std::exchange(codes_, {}))); }

    std::vector<std::uint16_t> codes_;
};

// A value that may be absent: runs of present values go to the inner column in one call each.
template <class T>
class optional final : public column {
public:
    optional() : inner_(make_column<T>()) {}

private:
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        std::size_t row = 0;
        while (row < count) {
            const auto& start = at(first, stride, row);
            std::size_t end = row + 1;
            while (end < count && at(first, stride, end).has_value() == start.has_value()) ++end;
            if (start.has_value()) {
                inner_->add(reinterpret_cast<const std::byte*>(&*start), stride, end - row);
            } else {
                inner_->add_nulls(end - row);
            }
            row = end;
        }
    }
    void add_defaults(std::size_t count) override { inner_->add_nulls(count); }
    // The inner column carries the nulls; this one adds none of its own.
    schema_node type() const override { return inner_->schema("", true); }
    // The optional's own class where it has one.
    std::string class_name() const override {
        const auto* known = boost::python::converter::registry::query(boost::python::type_id<std::optional<T>>());
        if (known != nullptr && known->m_class_object != nullptr) return known->m_class_object->tp_name;
        return python_class_name<T>();
    }
    // The inner column's array, its nulls included, is the whole array.
    void finish_values(array_node& array) override { array = inner_->finish(); }

    static const std::optional<T>& at(const std::byte* first, std::size_t stride, std::size_t row) {
        return *reinterpret_cast<const std::optional<T>*>(first + row * stride);
    }

    std::unique_ptr<column> inner_;
};

template <class Element>
class list final : public typed<std::vector<Element>> {
public:
    list() : elements_(make_column<Element>()) {}

private:
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        this->for_each(first, stride, count, [this](const std::vector<Element>& value) {
            elements_->add(reinterpret_cast<const std::byte*>(value.data()), sizeof(Element), value.size());
            offsets_.push_back(offsets_.back() + static_cast<std::int32_t>(value.size()));
        });
    }
    schema_node type() const override {
        schema_node node = of_format("+l");
        node.children.push_back(elements_->schema("item", false));
        return node;
    }
    void finish_values(array_node& array) override;

    std::unique_ptr<column> elements_;
    std::vector<std::int32_t> offsets_{0};
};

// Checks that a list of `count` items still fits 32-bit offsets (arrow_columns.cpp).
void check_offset(std::size_t count);

template <class Element>
void list<Element>::finish_values(array_node& array) {
    check_offset(static_cast<std::size_t>(offsets_.back()));
    array.buffers.push_back(owned_buffer(std::exchange(offsets_, {0})));
    array.children.push_back(elements_->finish());
}

// A map, as Arrow's map of sorted keys: a list of (key, value) entries.
template <class Map>
class map final : public typed<Map> {
public:
    map() : keys_(make_column<typename Map::key_type>()), values_(make_column<typename Map::mapped_type>()) {}

private:
    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        this->for_each(first, stride, count, [this](const Map& value) {
            for (const auto& [key, mapped] : value) {
                keys_->add(reinterpret_cast<const std::byte*>(&key), 0, 1);
                values_->add(reinterpret_cast<const std::byte*>(&mapped), 0, 1);
            }
            offsets_.push_back(offsets_.back() + static_cast<std::int32_t>(value.size()));
        });
    }
    schema_node type() const override {
        schema_node entries = of_format("+s");
        entries.name = "entries";
        entries.children.push_back(keys_->schema("key", false));
        entries.children.push_back(values_->schema("value", false));
        schema_node node = of_format("+m");
        node.flags = ARROW_FLAG_MAP_KEYS_SORTED;
        node.children.push_back(std::move(entries));
        return node;
    }
    void finish_values(array_node& array) override {
        check_offset(static_cast<std::size_t>(offsets_.back()));
        array.buffers.push_back(owned_buffer(std::exchange(offsets_, {0})));
        array_node entries;
        entries.buffers.push_back({});  // no nulls
        entries.children.push_back(keys_->finish());
        entries.children.push_back(values_->finish());
        entries.length = entries.children.front().length;
        array.children.push_back(std::move(entries));
    }

    std::unique_ptr<column> keys_;
    std::unique_ptr<column> values_;
    std::vector<std::int32_t> offsets_{0};
};

// A class value: a struct of the fields its binding registers, each the column of its member.
// A class without fields is refused (arrow_columns.cpp).
class record_fields : public column {
protected:
    explicit record_fields(const std::vector<pickling_detail::pickled_field>& fields, std::string class_name);

    void add_values(const std::byte* first, std::size_t stride, std::size_t count) override {
        for (std::size_t index = 0; index < children_.size(); ++index) {
            children_[index]->add(first + fields_[index].member, stride, count);
        }
    }
    schema_node type() const override;
    std::string class_name() const override { return class_name_; }
    void finish_values(array_node& array) override;

private:
    const std::vector<pickling_detail::pickled_field>& fields_;
    std::vector<std::unique_ptr<column>> children_;
    std::string class_name_;
};

template <class Record>
class record final : public record_fields {
public:
    record() : record_fields(pickled_fields<Record>::registered(), python_class_name<Record>()) {}

private:
    void add_defaults(std::size_t count) override {
        static const Record standin = pickling_detail::default_value<Record>();
        add_values(reinterpret_cast<const std::byte*>(&standin), 0, count);
    }
};

}  // namespace columns

template <class T>
std::unique_ptr<column> make_column() {
    using pickling_detail::is_byte_list;
    using pickling_detail::is_map;
    using pickling_detail::is_optional;
    using pickling_detail::is_vector;
    if constexpr (std::is_same_v<T, bool>) {
        return std::make_unique<columns::boolean>();
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::make_unique<columns::number<T>>();
    } else if constexpr (std::is_enum_v<T>) {
        return std::make_unique<columns::enumeration<T>>();
    } else if constexpr (std::is_same_v<T, std::string> || is_byte_list<T>) {
        return std::make_unique<columns::bytes_of<T>>();
    } else if constexpr (std::is_same_v<T, arch::Register>) {
        return std::make_unique<columns::register_name>();
    } else if constexpr (columns::is_code<T>) {
        return std::make_unique<columns::code<T>>();
    } else if constexpr (is_optional<T>::value) {
        return std::make_unique<columns::optional<typename T::value_type>>();
    } else if constexpr (is_vector<T>::value) {
        return std::make_unique<columns::list<typename T::value_type>>();
    } else if constexpr (is_map<T>::value) {
        return std::make_unique<columns::map<T>>();
    } else {
        static_assert(std::is_class_v<T>, "no Arrow column for this type");
        return std::make_unique<columns::record<T>>();
    }
}

}  // namespace tormo::python::py::arrow
