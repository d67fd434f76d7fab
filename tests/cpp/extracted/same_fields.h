/*
 * Recurses by type: a wire-described type is opened through T::wire, containers, pairs and
 * optionals are opened in turn, and whatever remains ends in its own ==.
 */
#pragma once
// Compares two values field by field, down through nested values, lists and maps, so
// that fields left out of a type's equality still count.

#include <cstddef>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "util/codec.h"

namespace tormo::test {

// Declared ahead because same_elements and same_fields call each other.
template <class T>
bool same_fields(const T& a, const T& b);

template <class T>
bool same_elements(const T& a, const T& b) {
    // Equal sizes let the loop test right alone without left running off its end. Maps pass
    // through here too, as pairs in key order.
    if (a.size() != b.size()) return false;
    auto left = a.begin();
    for (auto right = b.begin(); right != b.end(); ++left, ++right) {
        if (!same_fields(*left, *right)) return false;
    }
    return true;
}

template <class T>
bool same_fields(const T& a, const T& b) {
    if constexpr (util::details::described_by_wire<T>) {
        const auto left = T::wire(a);
        const auto right = T::wire(b);
        // The fold stops at the first differing field and is true for a type with no fields.
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (same_fields(std::get<I>(left), std::get<I>(right)) && ...);
        }(std::make_index_sequence<std::tuple_size_v<decltype(left)>>());
    } else if constexpr (util::details::is_vector<T>::value || util::details::is_map<T>::value) {
        return same_elements(a, b);
    } else if constexpr (util::details::is_pair<T>::value) {
        return same_fields(a.first, b.first) && same_fields(a.second, b.second);
    } else if constexpr (util::details::is_optional<T>::value) {
        // Two empty optionals are equal; !a keeps both from being dereferenced then.
        return a.has_value() == b.has_value() && (!a || same_fields(*a, *b));
    } else {
        return a == b;
    }
}

}  // namespace tormo::test
