#pragma once
// The recorded trace: what a transition executed, and the contexts between transitions.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capnp/client/src/trace/context.h"
#include "extracted/address.h"

namespace tormo::network::trace {

// What one transition executed: an instruction, or an interruption with the instruction it
// relates to when there is one.
struct TransitionData {
    // Numbered like the wire enumeration.
    enum class Mode : std::uint32_t {
        x86_64 = 0,
        x86_32 = 1,
        x86_16 = 2,
        AArch64_A64 = 3,
        AArch64_A32 = 4,
        AArch64_T32 = 5,
        AArch32_A32 = 6,
        AArch32_T32 = 7,
    };

    extracted::VirtualAddress pc;
    bool is_instruction = false;
    Mode mode = Mode::x86_64;
    // The instruction's bytes and text form; for an interruption, those of its related
    // instruction, empty when there is none.
    std::vector<unsigned char> data;
    std::string instruction_description;
    std::string exception_description;
};

namespace impl {
class Trace;
}

// The server's Trace capability. Every operation waits for its answer directly: an RPC
// failure reaches the caller as the RPC library's exception.
class Trace {
public:
    explicit Trace(std::unique_ptr<impl::Trace> body);
    Trace(Trace&& other) noexcept;
    Trace& operator=(Trace&& other) noexcept;
    ~Trace();

    // The transition lookup is pipelined into the data request: one round trip. Throws
    // "Unsupported mode" for a mode this client does not know, and the address conversion's
    // texts for a bad program counter.
    TransitionData transition_data(std::uint64_t transition_id) const;

    // The context with that identifier. A null capability in the answer is not detected
    // here: the context's own requests then fail.
    Context context(std::uint64_t context_id) const;
    // The context before or after a transition; empty when the server answers none.
    std::optional<Context> context_before(std::uint64_t transition_id) const;
    std::optional<Context> context_after(std::uint64_t transition_id) const;

private:
    std::unique_ptr<impl::Trace> impl_;
};

}  // namespace tormo::network::trace
