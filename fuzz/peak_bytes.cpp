/*
 * Two sanitizer allocator hooks keep a running balance of held bytes in file-level variables, and
 * a PeakBytes object opens the count when constructed and closes it when destroyed. The state
 * belongs to the file and not to the object, so constructing a second one restarts the first one's
 * count.
 */
#include "fuzz/peak_bytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

namespace tormo::fuzz {

namespace {

bool counting = false;
bool aborting = false;
std::size_t limit_bytes = 0;
// Signed: memory allocated before the count may be freed during it.
std::int64_t held = 0;
std::int64_t peak_held = 0;

void count_allocation(const volatile void*, std::size_t size) {
    if (!counting) return;
    held += static_cast<std::int64_t>(size);
    // Allocating 100, freeing 60, then allocating 50 leaves 90 held and the peak at 100.
    if (held <= peak_held) return;
    peak_held = held;
    if (aborting && static_cast<std::size_t>(peak_held) > limit_bytes) {
        // Cleared before reporting, because printing may allocate and would come back into this
        // hook.
        counting = false;
        std::fprintf(stderr, "More than %zu bytes held at once\n", limit_bytes);
        __sanitizer_print_stack_trace();
        std::abort();
    }
}

// Called before the memory is given back, while its size is still known.
void count_free(const volatile void* memory) {
    if (!counting || memory == nullptr) return;
    held -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(memory)));
}

void install_hooks() {
    // The static installs the hooks once per process; later counts reuse them.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(count_allocation, count_free) != 0;
    if (!installed) {
        std::fprintf(stderr, "No room for the allocator hooks that count bytes\n");
        std::abort();
    }
}

}  // namespace

PeakBytes::PeakBytes(std::size_t limit, bool abort_past_limit) {
    install_hooks();
    limit_bytes = limit;
    aborting = abort_past_limit;
    held = 0;
    peak_held = 0;
    counting = true;
}

PeakBytes::~PeakBytes() { counting = false; }

std::size_t PeakBytes::peak() const { return static_cast<std::size_t>(peak_held); }

}  // namespace tormo::fuzz
