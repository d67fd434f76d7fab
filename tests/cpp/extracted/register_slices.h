#pragma once
// Register slices for the taint tests, and their bytes packed by hand.

#include <cstdint>
#include <optional>

#include "extracted/taint_request.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {

inline extracted::RegisterSlice whole(std::uint64_t id) { return {arch::Register(id), std::nullopt}; }
inline extracted::RegisterSlice bytes(std::uint64_t id, std::uint8_t begin, std::uint8_t end) {
    return {arch::Register(id), extracted::Range<std::uint8_t>{begin, end}};
}

// The id, the flag, and the range when there is one.
inline Bytes slice_bytes(const extracted::RegisterSlice& slice) {
    Bytes packed = Bytes().u64(slice.reg.id());
    return slice.slice ? packed.u8(1).u8(slice.slice->begin).u8(slice.slice->end) : packed.u8(0);
}

}  // namespace tormo::test
