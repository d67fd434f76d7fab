#pragma once
// What feature clients read off the wire (bytes, texts and lists, whose lengths are the
// server's claims) and the ranges they write into their requests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <capnp/any.h>
#include <capnp/blob.h>
#include <capnp/list.h>

#include "capnp/client/src/errors.h"

namespace tormo::network::wire {

// The bytes of a Data field; an absent one gives none.
inline std::vector<unsigned char> bytes(capnp::Data::Reader data) { return {data.begin(), data.end()}; }

// The bytes of a Text field without its terminator; an absent one gives an empty string.
inline std::string text(capnp::Text::Reader text) { return {text.begin(), text.size()}; }

// Every byte of a string as a Text field, zero bytes included (the string's own terminator
// ends the Text).
inline capnp::Text::Reader text_of(const std::string& text) { return {text.c_str(), text.size()}; }

// What a vector may reserve from a count read off the wire; past it, it grows as elements
// are really read.
inline constexpr std::size_t reserve_bound = 4096;

template <class T>
void reserve_for(std::vector<T>& values, std::size_t wire_count) {
    values.reserve(values.size() + std::min(wire_count, reserve_bound));
}

// A list of structs costs its sender a word per element at least, and the reader charges
// those words to the message's traversal budget, so what a list converts into stays within a
// constant times the budget. Two shapes that no server writes would break that, and are
// refused instead of being converted: elements that hold neither data nor pointers, which
// cost nothing however many a list claims, and elements narrower than a word (a list of
// numbers read as a list of structs), several of which share one word.
template <class Struct>
void check_carried(typename capnp::List<Struct>::Reader list) {
    if (list.size() == 0) return;
    const capnp::AnyStruct::Reader first(list[0]);
    if (first.getPointerSection().size() != 0) return;
    const std::size_t data_bytes = first.getDataSection().size();
    if (data_bytes == 0) throw MalformedAnswer("Malformed answer: a list whose elements carry no data");
    if (data_bytes < sizeof(capnp::word)) {
        throw MalformedAnswer("Malformed answer: a list of structs written as a list of numbers");
    }
}

// The elements of a list of structs, each converted in list order, once the list is known
// to carry them. Room for them all is made at once: the list's words, a word at least per
// element, are charged to the budget already, so its count is no claim of the server's.
template <class Struct, class Convert>
auto convert_all(typename capnp::List<Struct>::Reader list, Convert&& convert) {
    check_carried<Struct>(list);
    std::vector<std::decay_t<decltype(convert(list[0]))>> values;
    values.reserve(list.size());
    for (const auto element : list) values.push_back(convert(element));
    return values;
}

// A request with its `range` (begin, then end) set: the transition and address ranges of
// the narrowings.
template <class Request>
Request with_range(Request request, std::uint64_t begin, std::uint64_t end) {
    auto range = request.initRange();
    range.setBegin(begin);
    range.setEnd(end);
    return request;
}

}  // namespace tormo::network::wire
