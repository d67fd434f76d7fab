#pragma once
// Lazy views of a range: the elements a predicate accepts, or a function of each element, in
// the range's order, each computed when the view reaches it. The view refers to the range,
// which must outlive it. (Boost's adaptors rather than <ranges>: clang before 15 cannot
// compile the standard views of libstdc++ 12, and the sanitizer build uses clang.)

#include <boost/range/adaptor/filtered.hpp>
#include <boost/range/adaptor/transformed.hpp>
#include <utility>

namespace tormo::util {

template <class Range, class Predicate>
auto make_filter_range(Range& range, Predicate predicate) {
    return boost::adaptors::filter(range, std::move(predicate));
}

template <class Range, class Function>
auto make_transform_range(Range& range, Function function) {
    return boost::adaptors::transform(range, std::move(function));
}

}  // namespace tormo::util
