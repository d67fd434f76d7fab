/*
 * Turns questions about a recorded trace into RPC requests and their answers into client values.
 * Each lookup fills a request made by the body's client, sends it and blocks in interruptible_wait
 * on the body's wait scope. A transition comes back as a TransitionData that owns its bytes and
 * texts, while a context comes back as a further client derived from the trace's body. The
 * unpacking helpers throw MalformedAnswer for a mode outside the enumeration, so no partly filled
 * result reaches the caller.
 */
#include "capnp/client/src/trace.h"

#include <stdexcept>
#include <utility>

#include "capnp/client/src/trace/context_impl.h"
#include "capnp/client/src/trace_impl.h"
#include "capnp/client/src/util.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::trace {

namespace {

using WireTransitionData = gen::trace::TransitionData;

// The wire enumerant is an open 16-bit number, so it is checked before the cast. AArch32_T32 is
// the highest value: 7 passes and 8 throws. A mode added after it must move this bound too.
TransitionData::Mode unpack_mode(gen::trace::Mode mode) {
    const auto value = static_cast<std::uint16_t>(mode);
    if (value > static_cast<std::uint16_t>(TransitionData::Mode::AArch32_T32)) {
        throw MalformedAnswer("Unsupported mode");
    }
    return static_cast<TransitionData::Mode>(value);
}

// Shared by both kinds of transition, so an interruption's related instruction lands in the same
// two members as an executed one; is_instruction tells them apart.
void unpack_instruction(gen::trace::Instruction::Reader instruction, TransitionData& result) {
    result.data = wire::bytes(instruction.getData());
    result.instruction_description = wire::text(instruction.getStr());
}

TransitionData unpack_transition_data(WireTransitionData::Reader wire) {
    TransitionData result;
    result.pc = util::unpack_virtual_address(wire.getPc());
    result.mode = unpack_mode(wire.getMode());
    switch (wire.which()) {
        case WireTransitionData::INSTRUCTION:
            result.is_instruction = true;
            unpack_instruction(wire.getInstruction(), result);
            break;
        case WireTransitionData::INTERRUPT: {
            const auto interrupt = wire.getInterrupt();
            result.exception_description = wire::text(interrupt.getStr());
            const auto related = interrupt.getRelatedInstruction();
            // A `some` that is set can still hold a null pointer, which would read as a default
            // instruction. Both tests must pass, otherwise data and instruction_description stay
            // empty.
            if (related.isSome() && related.hasSome()) unpack_instruction(related.getSome(), result);
            break;
        }
        default:
            // A kind of transition this client does not know: only pc and mode are said.
            break;
    }
    return result;
}

// The context of an answer, or nothing when its capability is null.
template <class Results>
std::optional<Context> context_of(const impl::Trace& body, capnp::Response<Results> answer) {
    if (!answer.hasContext()) return std::nullopt;
    return Context(body.derive<impl::Context>(answer.getContext()));
}

}  // namespace

Trace::Trace(std::unique_ptr<impl::Trace> body) : impl_(std::move(body)) {}
Trace::Trace(Trace&& other) noexcept = default;
Trace& Trace::operator=(Trace&& other) noexcept = default;
// Defined here because the header only declares impl::Trace, and unique_ptr needs the complete
// type to delete it.
Trace::~Trace() = default;

TransitionData Trace::transition_data(std::uint64_t transition_id) const {
    auto& body = body_of(impl_);
    auto lookup = body.client().transitionRequest();
    lookup.setTransitionId(transition_id);
    // Pipelined: the data request leaves before the lookup's answer arrives.
    auto transition = lookup.send().getTransition();
    // The only wait for both calls: when the lookup fails, the pipelined capability is broken and
    // its error surfaces here.
    auto answer = interruptible_wait(transition.transitionDataRequest().send(), body.wait_scope());
    return unpack_transition_data(answer.getResult());
}

Context Trace::context(std::uint64_t context_id) const {
    auto& body = body_of(impl_);
    auto request = body.client().contextAtRequest();
    request.setContextId(context_id);
    auto answer = interruptible_wait(request.send(), body.wait_scope());
    return Context(body.derive<impl::Context>(answer.getContext()));
}

std::optional<Context> Trace::context_before(std::uint64_t transition_id) const {
    auto& body = body_of(impl_);
    auto request = body.client().contextBeforeRequest();
    request.setTransitionId(transition_id);
    return context_of(body, interruptible_wait(request.send(), body.wait_scope()));
}

std::optional<Context> Trace::context_after(std::uint64_t transition_id) const {
    auto& body = body_of(impl_);
    auto request = body.client().contextAfterRequest();
    request.setTransitionId(transition_id);
    return context_of(body, interruptible_wait(request.send(), body.wait_scope()));
}

}  // namespace tormo::network::trace
