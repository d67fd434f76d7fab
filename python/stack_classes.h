#pragma once
// Python classes of the stack-event feature: frame start and end events, stack enter and
// leave events, the frames that join a start and an end, the events the iterators yield and
// one page of children frames.

namespace tormo::extracted {

void register_extracted_stack();

}  // namespace tormo::extracted
