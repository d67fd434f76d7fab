"""The memory history: per transition, the fetch of its instruction, then its data access;
every DEVICE_PERIOD transitions (at DEVICE_PERIOD / 2 into the period) a device writes 8
bytes of low memory, an access with no virtual address."""

import enum

from standin.recording.layout import ACCESS_SIZE, INSTRUCTION_SIZE, TRANSITION_COUNT, data_slot_address, pc, translate


class Operation(enum.IntEnum):
    unknown, read, write, execute = range(4)


class Order(enum.IntEnum):
    unordered, ascending, descending = range(3)


DEVICE_PERIOD = 500
DEVICE_BASE = 0x9000


def _history():
    rows = []

    def add(transition, physical, virtual, size, operation):
        rows.append(
            dict(
                row_id=len(rows),
                transition=transition,
                physical=physical,
                virtual=virtual,
                size=size,
                operation=operation,
            )
        )

    for t in range(TRANSITION_COUNT):
        add(t, translate(pc(t)), pc(t), INSTRUCTION_SIZE, Operation.execute)
        slot = data_slot_address(t)
        add(t, translate(slot), slot, ACCESS_SIZE, Operation.write if t % 2 == 0 else Operation.read)
        if t % DEVICE_PERIOD == DEVICE_PERIOD // 2:
            add(t, DEVICE_BASE + ACCESS_SIZE * (t // DEVICE_PERIOD), None, ACCESS_SIZE, Operation.write)
    return tuple(rows)


HISTORY = _history()


def memory_history(steps):
    """The accesses of a view, in its order: the whole history narrowed and ordered by each
    step in turn. Steps: ("transition", begin, end), ("physical", begin, end) (ends
    excluded), ("operation", read, write, execute), ("order", Order)."""
    rows = list(HISTORY)
    for kind, *args in steps:
        if kind == "transition":
            rows = [a for a in rows if args[0] <= a["transition"] < args[1]]
        elif kind == "physical":
            rows = [a for a in rows if args[0] <= a["physical"] < args[1]]
        elif kind == "operation":
            kept = {Operation.read: args[0], Operation.write: args[1], Operation.execute: args[2]}
            rows = [a for a in rows if kept.get(a["operation"], False)]
        elif kind == "order":
            if args[0] == Order.descending:
                rows.sort(key=lambda a: -a["transition"])
            elif args[0] == Order.ascending:
                rows.sort(key=lambda a: a["transition"])
            else:
                rows.sort(key=lambda a: a["row_id"])
        else:
            raise ValueError(f"unknown step {kind}")
    return rows
