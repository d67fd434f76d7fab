/*
 * Every look-up is a linear scan of memory_pages that stops at its first match, so where chunks
 * overlap, the order received decides the answer. Translation and byte reading share a helper that
 * also demands a paged chunk, while is_paged tests the range alone. The matched chunk's start then
 * turns the address into a distance, which serves as physical displacement or byte index.
 */
#include "extracted/running_context.h"

#include <algorithm>

namespace tormo::extracted {

namespace {

bool holds(const memory_page_chunk& chunk, const VirtualAddress& address) {
    const VirtualAddress& start = chunk.logical_address;
    if (start.segment_register != address.segment_register) return false;
    // The index counts only for selector addresses; with another segment register, differing
    // indexes still match.
    if (address.segment_register == SegmentRegister::selector && start.segment_index != address.segment_index) {
        return false;
    }
    // From the start on: a size that runs past 2^64 does not wrap to low addresses.
    return address.offset >= start.offset && address.offset - start.offset < chunk.size;
}

const memory_page_chunk* first_paged_chunk_holding(const std::vector<memory_page_chunk>& chunks,
                                                   const VirtualAddress& address) {
    const auto found = std::find_if(chunks.begin(), chunks.end(), [&address](const memory_page_chunk& chunk) {
        return chunk.paged && holds(chunk, address);
    });
    return found == chunks.end() ? nullptr : &*found;
}

}  // namespace

PhysicalAddress running_context::physical_address(const VirtualAddress& address) const {
    const auto* chunk = first_paged_chunk_holding(memory_pages, address);
    if (chunk == nullptr) return {};
    // The offset is worked out even when the chunk's own physical address is not valid.
    PhysicalAddress translated = chunk->physical_address;
    // Cannot underflow, since the match put the address at or after the start: start 0x1000,
    // physical 0x5000, address 0x1010 gives 0x5010.
    translated.offset += address.offset - chunk->logical_address.offset;
    return translated;
}

bool running_context::is_paged(const VirtualAddress& address) const {
    for (const auto& chunk : memory_pages) {
        // An unpaged chunk met first answers false, even if a later paged one would let read_byte
        // succeed.
        if (holds(chunk, address)) return chunk.paged;
    }
    return false;
}

unsigned char running_context::read_byte(const VirtualAddress& address) const {
    const auto* chunk = first_paged_chunk_holding(memory_pages, address);
    if (chunk == nullptr) return 0;
    const std::uint64_t index = address.offset - chunk->logical_address.offset;
    return index < chunk->bytes.size() ? chunk->bytes[index] : 0;
}

}  // namespace tormo::extracted
