// The parts of the Arrow columns (arrow_columns.h) that do not depend on the values' type, and
// the export of a built type and array into the C structs, which then own what they point to.
#include "python/py/arrow_columns.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <boost/python/dict.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/list.hpp>
#include <boost/python/object.hpp>

#include "python/py/raise.h"

namespace tormo::python::py::arrow {

namespace {

namespace bp = boost::python;

// Metadata key under which each exported column names the Python class of its values.
constexpr const char* class_key = "tormo_api.class";

// Arrow's metadata: a count, then each key and value with its length, in native byte order.
std::string encoded_metadata(const std::vector<std::pair<std::string, std::string>>& entries) {
    // For the single entry ("a", "bc") the result is 15 bytes: count 1 in 4, length 1 in 4, "a",
    // length 2 in 4, "bc". The lengths delimit the texts, so no terminator is written and the
    // string may hold zero bytes.
    std::string out;
    auto add_int = [&out](std::size_t value) {
        const auto number = static_cast<std::int32_t>(value);
        out.append(reinterpret_cast<const char*>(&number), sizeof number);
    };
    add_int(entries.size());
    for (const auto& [key, value] : entries) {
        add_int(key.size());
        out += key;
        add_int(value.size());
        out += value;
    }
    return out;
}

// What an exported schema owns: its texts, its children and its dictionary.
struct exported_schema {
    std::string format;
    std::string name;
    std::string metadata;
    std::vector<ArrowSchema> children;
    std::vector<ArrowSchema*> child_pointers;
    ArrowSchema dictionary{};
};

// Frees what export_schema allocated, but not the struct itself, whose memory belongs to the
// caller. Children and dictionary lie inside the owned block, so they are released before it is
// deleted. A consumer may have moved a child out and cleared its release, hence the null test.
// Clearing the struct's own release last is how Arrow marks it as released.
void release_schema(ArrowSchema* schema) {
    auto* owned = static_cast<exported_schema*>(schema->private_data);
    for (ArrowSchema& child : owned->children) {
        if (child.release != nullptr) child.release(&child);
    }
    if (owned->dictionary.release != nullptr) owned->dictionary.release(&owned->dictionary);
    delete owned;
    schema->release = nullptr;
}

// What an exported array owns: its buffers, its children and its dictionary.
struct exported_array {
    std::vector<buffer> buffers;
    std::vector<const void*> buffer_pointers;
    std::vector<ArrowArray> children;
    std::vector<ArrowArray*> child_pointers;
    ArrowArray dictionary{};
};

// Same order as release_schema. Deleting the owned block also drops the buffers' keepers, which
// frees the values unless something else still shares them.
void release_array(ArrowArray* array) {
    auto* owned = static_cast<exported_array*>(array->private_data);
    for (ArrowArray& child : owned->children) {
        if (child.release != nullptr) child.release(&child);
    }
    if (owned->dictionary.release != nullptr) owned->dictionary.release(&owned->dictionary);
    delete owned;
    array->release = nullptr;
}

// Decodes each sequence to its code point, since the bit patterns alone do not rule out every bad
// form. The bytes C3 A9 give length 2 and 3, then (3 << 6) | 0x29 = 0xE9, which is accepted. An
// empty text is valid and its pointer is never read.
bool valid_utf8(const std::uint8_t* text, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t lead = text[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t point = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end is refused before its missing bytes are read. The
        // subtraction can't wrap, as at is below size here.
        if (size - at < length) return false;
        for (std::size_t next = 1; next < length; ++next) {
            if ((text[at + next] & 0xC0) != 0x80) return false;
            point = (point << 6) | (text[at + next] & 0x3F);
        }
        // Overlong forms, surrogates and points past Unicode, as Python refuses them too.
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length, so its first two entries are only padding. C0
        // 80 decodes to 0 with length 2, below 0x80, and is refused as overlong.
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// The records whose columns are being made on this thread: a record that holds itself has no
// table of finite depth.
std::vector<const void*>& records_being_made() {
    thread_local std::vector<const void*> made;
    return made;
}

}  // namespace

// Turns the tree into C structs, children first. The texts are moved into the heap block before
// any pointer to them is taken, because moving a short string changes the address of its
// characters.
void export_schema(schema_node node, ArrowSchema& out) {
    auto owned = std::make_unique<exported_schema>();
    owned->format = std::move(node.format);
    owned->name = std::move(node.name);
    if (!node.metadata.empty()) owned->metadata = encoded_metadata(node.metadata);
    // Sized once, before addresses are taken: growing the vector later would leave child_pointers
    // dangling. The new elements are zeroed, so their release is null until they are filled.
    owned->children.resize(node.children.size());
    for (std::size_t index = 0; index < node.children.size(); ++index) {
        export_schema(std::move(node.children[index]), owned->children[index]);
        owned->child_pointers.push_back(&owned->children[index]);
    }
    if (node.dictionary) export_schema(std::move(*node.dictionary), owned->dictionary);
    out.format = owned->format.c_str();
    out.name = owned->name.c_str();
    out.metadata = owned->metadata.empty() ? nullptr : owned->metadata.data();
    out.flags = node.flags;
    out.n_children = static_cast<std::int64_t>(owned->children.size());
    out.children = owned->child_pointers.data();
    // Only the node behind the pointer was moved from above; the pointer itself is still set and
    // still tells whether there is a dictionary.
    out.dictionary = node.dictionary ? &owned->dictionary : nullptr;
    out.release = &release_schema;
    // Ownership passes to the struct in the last step; until then the unique_ptr holds the block.
    out.private_data = owned.release();
}

void export_array(array_node node, ArrowArray& out) {
    auto owned = std::make_unique<exported_array>();
    owned->buffers = std::move(node.buffers);
    // A missing validity bitmap goes in as a null pointer and keeps its place, since Arrow
    // identifies buffers by position.
    for (const buffer& each : owned->buffers) owned->buffer_pointers.push_back(each.data);
    owned->children.resize(node.children.size());
    for (std::size_t index = 0; index < node.children.size(); ++index) {
        export_array(std::move(node.children[index]), owned->children[index]);
        owned->child_pointers.push_back(&owned->children[index]);
    }
    if (node.dictionary) export_array(std::move(*node.dictionary), owned->dictionary);
    out.length = node.length;
    out.null_count = node.null_count;
    out.offset = 0;
    out.n_buffers = static_cast<std::int64_t>(owned->buffer_pointers.size());
    out.n_children = static_cast<std::int64_t>(owned->children.size());
    out.buffers = owned->buffer_pointers.data();
    out.children = owned->child_pointers.data();
    out.dictionary = node.dictionary ? &owned->dictionary : nullptr;
    out.release = &release_array;
    out.private_data = owned.release();
}

schema_node column::schema(const std::string& name, bool nullable) const {
    schema_node node = type();
    node.name = name;
    if (nullable) node.flags |= ARROW_FLAG_NULLABLE;
    // An optional's type comes from its inner column's schema and already carries that column's
    // class entry. It is replaced rather than doubled, so the outer class name wins. A nullable
    // flag set by the inner column stays, even if nullable is false here.
    std::erase_if(node.metadata, [](const auto& entry) { return entry.first == class_key; });
    node.metadata.emplace_back(class_key, class_name());
    return node;
}

// Writes the validity buffer first, as Arrow's layout wants it, then lets the subclass add the
// rest. An optional overwrites the whole array with its inner one at that point, so nothing set
// earlier may be relied on after finish_values.
array_node column::finish() {
    array_node array;
    array.length = static_cast<std::int64_t>(length_);
    array.null_count = static_cast<std::int64_t>(null_count_);
    array.buffers.push_back(null_count_ != 0 ? owned_buffer(validity_.take()) : buffer{});
    finish_values(array);
    validity_.take();
    length_ = 0;
    null_count_ = 0;
    return array;
}

// Three values and then two nulls give a bitmap of 0x07: three set bits filled in afterwards, two
// clear ones. A further value adds bit 5, making 0x27. A column without nulls never pays for a
// bitmap.
void column::mark(bool valid, std::size_t count) {
    // The bitmap is made at the first null: every value before it was valid.
    if (!valid && null_count_ == 0) validity_.add(true, length_);
    if (!valid || null_count_ != 0) validity_.add(valid, count);
    // Has to follow the backfill above, which needs the number of rows before this run.
    length_ += count;
    if (!valid) null_count_ += count;
}

// A new zero byte is started at every eighth bit, so clear bits need no write and the unused tail
// of the last byte stays zero.
void bits::add(bool bit, std::size_t count) {
    for (std::size_t row = 0; row < count; ++row, ++size_) {
        if (size_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= static_cast<std::uint8_t>(1U << (size_ % 8));
    }
}

namespace columns {

// Both checks stand before the first append. The offset is pushed for empty values too, which
// keeps one more offset than rows: "ab", "" and "c" give 0, 2, 2, 3.
void variable_bytes::add_bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (text_ && !valid_utf8(bytes, size)) {
        raise(PyExc_UnicodeError, "a text field holds bytes that are not valid UTF-8");
    }
    check_offset(data_.size() + size);
    if (size != 0) data_.insert(data_.end(), bytes, bytes + size);
    offsets_.push_back(static_cast<std::int32_t>(data_.size()));
}

// The offsets restart with their leading 0, not empty, so the column can be filled again.
void variable_bytes::finish_values(array_node& array) {
    array.buffers.push_back(owned_buffer(std::exchange(offsets_, {0})));
    array.buffers.push_back(owned_buffer(std::exchange(data_, {})));
}

// The largest offset allowed is 2147483647. Strings count bytes against it, lists and maps count
// items.
void check_offset(std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        raise(PyExc_OverflowError, "a column of the table would exceed 2 GiB of values");
    }
}

// Gives the named numbers their indexes in ascending order, before any row is seen. Without a
// Python class the list starts empty and every number is named by its digits.
enumeration_names::enumeration_names(PyTypeObject* cls) : small_(256, -1) {
    if (cls == nullptr) return;
    const bp::object type{bp::handle<>(bp::borrowed(reinterpret_cast<PyObject*>(cls)))};
    const bp::dict values = bp::extract<bp::dict>(type.attr("values"));
    bp::list numbers = values.keys();
    numbers.sort();
    for (bp::ssize_t item = 0; item < bp::len(numbers); ++item) {
        const bp::object number = numbers[item];
        // Each key is new, so index_of appends an entry with the digits as its text; the next line
        // overwrites that last entry with the real name.
        index_of(bp::extract<std::int64_t>(number));
        names_.back() = bp::extract<std::string>(values[number].attr("name"));
    }
}

// Small numbers are answered from an array, others from the hash map. An unknown number is
// appended: with two names known, 7 gets index 2 and the text "7", and every later 7 gets 2 again.
// Indexes handed out never change.
std::int32_t enumeration_names::index_of(std::int64_t number) {
    if (number >= 0 && number < 256 && small_[static_cast<std::size_t>(number)] >= 0) {
        return small_[static_cast<std::size_t>(number)];
    }
    auto known = index_.find(number);
    if (known != index_.end()) return known->second;
    const auto index = static_cast<std::int32_t>(names_.size());
    names_.push_back(std::to_string(number));
    index_.emplace(number, index);
    if (number >= 0 && number < 256) small_[static_cast<std::size_t>(number)] = index;
    return index;
}

// Copies the names instead of moving them, so indexes stay valid for the column's next array.
// "read" and "write" become the text "readwrite" with offsets 0, 4, 9.
array_node enumeration_names::dictionary() const {
    std::vector<std::int32_t> offsets{0};
    std::vector<char> text;
    for (const std::string& name : names_) {
        text.insert(text.end(), name.begin(), name.end());
        offsets.push_back(static_cast<std::int32_t>(text.size()));
    }
    array_node array;
    array.length = static_cast<std::int64_t>(names_.size());
    array.buffers = {buffer{}, owned_buffer(std::move(offsets)), owned_buffer(std::move(text))};
    return array;
}

// Keeps a reference to the field list, which must outlive the column, and builds one child per
// field in the same order. The list's address identifies the class: finding it among the records
// under construction means the class contains itself, directly or through other records, and
// building would never end.
record_fields::record_fields(const std::vector<pickling_detail::pickled_field>& fields, std::string class_name)
    : fields_(fields), class_name_(std::move(class_name)) {
    if (fields.empty()) raise(PyExc_TypeError, (class_name_ + " has no fields to make a table of").c_str());
    auto& made = records_being_made();
    if (std::find(made.begin(), made.end(), &fields) != made.end()) {
        raise(PyExc_TypeError, (class_name_ + " holds values of its own class: it has no table form").c_str());
    }
    made.push_back(&fields);
    try {
        for (const auto& field : fields) children_.push_back(field.column());
    } catch (...) {
        // Left on the stack, the entry would make every later table of this class on this thread
        // look recursive. Two sibling fields of one class are fine for the same reason: the first
        // is popped before the second starts.
        made.pop_back();
        throw;
    }
    made.pop_back();
}

schema_node record_fields::type() const {
    schema_node node = of_format("+s");
    for (std::size_t index = 0; index < children_.size(); ++index) {
        // A member is never absent but through an optional, whose column says so.
        node.children.push_back(children_[index]->schema(fields_[index].name, false));
        // Added after schema() has set the class entry, so the child carries both: the class of
        // its values and the record and field it came from.
        node.children.back().metadata.emplace_back("tormo_api.field", class_name_ + "." + fields_[index].name);
    }
    return node;
}

// A struct has no value buffers of its own. Each child received every run of rows, so the
// children's lengths match the struct's.
void record_fields::finish_values(array_node& array) {
    for (const auto& child : children_) array.children.push_back(child->finish());
}

}  // namespace columns

}  // namespace tormo::python::py::arrow
