#pragma once
// Lazy views of a range: the elements a predicate accepts, or a function of each element, in
// the range's order, each computed when the view reaches it.

#include <ranges>
#include <utility>

namespace tormo::util {

template <std::ranges::viewable_range Range, class Predicate>
auto make_filter_range(Range&& range, Predicate predicate) {
    return std::views::filter(std::forward<Range>(range), std::move(predicate));
}

template <std::ranges::viewable_range Range, class Function>
auto make_transform_range(Range&& range, Function function) {
    return std::views::transform(std::forward<Range>(range), std::move(function));
}

}  // namespace tormo::util
