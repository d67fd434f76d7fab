"""Answers that the recording predicts, for tests to compare with what the client read over
RPC: computed from `recording` alone, without the server's handlers.

    {"cmd": "facts", "of": "transition", "id": 999}
    {"cmd": "facts", "of": "memory", "context": 10, "address": 6291456, "size": 16, "segment": "fs"}
    {"cmd": "facts", "of": "memory-history", "steps": [["transition", 10, 20], ["order", 2]]}
    {"cmd": "facts", "of": "search", "pattern": "adde", "begin": 0, "end": 3000}

Bytes travel as hexadecimal text."""

from standin import recording


class FactsError(ValueError):
    pass


def answer(command):
    of = command.get("of")
    try:
        if of == "transition":
            return transition(command["id"])
        if of == "memory":
            address = recording.segment_base(command.get("segment")) + command["address"]
            data = recording.read_virtual_mapped(address, command["size"], command["context"])
            return {"data": data.hex()}
        if of == "memory-history":
            return {"accesses": recording.memory_history([tuple(step) for step in command.get("steps", [])])}
        if of == "search":
            events = recording.search_events(
                bytes.fromhex(command["pattern"]),
                command.get("begin", 0),
                command.get("end", recording.TRANSITION_COUNT),
            )
            return {"events": events, "step": recording.SEARCH_STEP}
    except (KeyError, TypeError, ValueError) as e:
        raise FactsError(f"facts of {of}: {e!r}") from None
    raise FactsError("of must be transition, memory, memory-history or search")


def transition(t):
    data = recording.transition_data(t)
    facts = {
        "pc": data["pc"],
        "mode": data["mode"],
        "is_instruction": "instruction" in data,
        "data": "",
        "instruction": "",
        "exception": "",
    }
    if "instruction" in data:
        instruction = data["instruction"]
    else:
        facts["exception"], instruction = data["interrupt"]
    if instruction is not None:
        facts["data"], facts["instruction"] = instruction[0].hex(), instruction[1]
    return facts
