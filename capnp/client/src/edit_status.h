#pragma once
// What asking for an edit lock (on a bookmark, on a memory watcher) gives.

#include <cstdint>

namespace tormo::network::edit_status {

inline constexpr std::int32_t granted = 0;
// Another edit holds the lock; also every refusal this client does not know.
inline constexpr std::int32_t already_locked = 1;
inline constexpr std::int32_t does_not_exist = 2;

}  // namespace tormo::network::edit_status
