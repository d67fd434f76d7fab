#pragma once
// Every writer and reader owns a registry of type models: one small object per class
// type it has met, keyed by the type's hash. The writer uses it to hand a value to the
// model of its dynamic type; nothing of it ever reaches the bytes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tormo::util {

namespace details {
// Defined in util/codec.h; declared here so that the models can call them.
template <class Stream, class T>
void serialize_object(Stream& out, const T& value);
template <class Stream, class T>
void deserialize_object(Stream& in, T& value);

// The standard type hash of T, which hashes the type's name on every call: worked out
// once per type, since every class value read or written looks it up.
template <class T>
std::uint64_t type_hash() {
    static const std::uint64_t hash = typeid(T).hash_code();
    return hash;
}

// A small dense number per type, handed out in the order types are first met in the
// process, so that a registry can tell a type it already holds by an index instead of a
// hash-map look-up.
inline std::size_t next_type_slot() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}
template <class T>
std::size_t type_slot() {
    static const std::size_t slot = next_type_slot();
    return slot;
}
}  // namespace details

class SerializableTypeConcept {
public:
    virtual ~SerializableTypeConcept() = default;
    virtual std::uint64_t hash_code() const = 0;
    // writer: a serializer*; object: a pointer to the model's type.
    virtual void invoke(void* writer, const void* object) = 0;
};

class DeserializableTypeConcept {
public:
    virtual ~DeserializableTypeConcept() = default;
    // A new default value of the model's type, owned by the caller.
    virtual std::shared_ptr<void> create() = 0;
    virtual std::uint64_t hash_code() const = 0;
    // reader: a deserializer*; object: a pointer to the model's type.
    virtual void invoke(void* reader, void* object) = 0;
};

// T is the const-qualified value type.
template <class Stream, class T>
class SerializableTypeModel final : public SerializableTypeConcept {
    using value_type = std::remove_const_t<T>;

public:
    std::uint64_t hash_code() const override { return details::type_hash<value_type>(); }
    void invoke(void* writer, const void* object) override {
        details::serialize_object(*static_cast<Stream*>(writer), *static_cast<const value_type*>(object));
    }
};

template <class Stream, class T>
class DeserializableTypeModel final : public DeserializableTypeConcept {
public:
    std::shared_ptr<void> create() override { return std::make_shared<T>(); }
    std::uint64_t hash_code() const override { return details::type_hash<T>(); }
    void invoke(void* reader, void* object) override {
        details::deserialize_object(*static_cast<Stream*>(reader), *static_cast<T*>(object));
    }
};

template <class Concept, template <class, class> class Model>
class TypeRegistrar {
public:
    // Adds a model for T unless one is there already; nothing is ever removed. Every class
    // value read or written comes here, each element of a list included: after the first
    // time, a type is recognised by its slot without touching the map.
    template <class Stream, class T>
    void register_types() {
        using value_type = std::remove_const_t<T>;
        const std::size_t slot = details::type_slot<value_type>();
        if (slot < known_.size() && known_[slot]) return;
        auto& model = models_[details::type_hash<value_type>()];
        if (!model) model = std::make_unique<Model<Stream, T>>();
        if (slot >= known_.size()) known_.resize(slot + 1, false);
        known_[slot] = true;
    }

    // The model registered under a type hash, or null.
    Concept* find(std::uint64_t type_hash) const {
        const auto found = models_.find(type_hash);
        return found == models_.end() ? nullptr : found->second.get();
    }

    std::size_t size() const { return models_.size(); }

private:
    std::unordered_map<std::uint64_t, std::unique_ptr<Concept>> models_;
    // Indexed by type slot: true once the type's model is in models_.
    std::vector<bool> known_;
};

}  // namespace tormo::util
