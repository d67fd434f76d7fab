"""Where things are in the recording: the run and its positions and time, the code blocks
that sequences run, the data slots that transitions access, and how virtual addresses map
to physical ones."""

from standin.wire_types import MAIN_RUN, ExecutionPoint, PhysicalMemoryRegion

RUN_NAME = MAIN_RUN
TRANSITION_COUNT = 3000
SEQUENCE_LENGTH = 4
SEQUENCE_COUNT = TRANSITION_COUNT // SEQUENCE_LENGTH
TSC_BASE = 1_000_000
TSC_STEP = 10
PAGE_SIZE = 0x1000

# Code: block k is at CODE_BASE + BLOCK_SIZE * k.
CODE_BASE = 0x401000
BLOCK_COUNT = 16
INSTRUCTION_SIZE = 4
BLOCK_SIZE = SEQUENCE_LENGTH * INSTRUCTION_SIZE
# Sequences flagged as buggy.
BUG_PERIOD = 100

# Data: transition t accesses slot (t // 2) % DATA_SLOTS, 8 bytes at DATA_BASE + 8 * slot.
DATA_BASE = 0x600000
DATA_SLOTS = 64
ACCESS_SIZE = 8
STACK_TOP = 0x80000000

# Virtual to physical: (virtual start, size, physical start), the same in both processes.
MAPPINGS = (
    (0x400000, 0x2000, 0x100000),  # /usr/bin/demo
    (DATA_BASE, 0x1000, 0x200000),  # data page
    (STACK_TOP - 0x1000, 0x1000, 0x300000),  # stack
    (0x7F0000000000, 0x10000, 0x400000),  # /usr/lib/libc.so.6
    (0xFFFFFFFF81000000, 0x100000, 0x1000000),  # /boot/vmlinux
)
PHYSICAL_MEMORY = (PhysicalMemoryRegion(0x0, 0x9F000), PhysicalMemoryRegion(0x100000, 0x1F00000))

# Segments of logical addresses: every segment starts at 0 but fs and gs.
SEGMENT_BASES = {"fs": 0x7F0000000000, "gs": 0xFFFFFFFF81000000}


# Positions and time.


def point(transition):
    return ExecutionPoint(RUN_NAME, transition // SEQUENCE_LENGTH, transition % SEQUENCE_LENGTH)


def transition_of(p):
    """The transition of a point, or None when the point is not in the recording (the
    point just past the last transition is)."""
    if p.run_name != RUN_NAME or not 0 <= p.instruction_index < SEQUENCE_LENGTH:
        return None
    t = p.sequence_identifier * SEQUENCE_LENGTH + p.instruction_index
    return t if t <= TRANSITION_COUNT else None


def tsc(transition):
    return TSC_BASE + TSC_STEP * transition


# Code.


def block_address(sequence):
    return CODE_BASE + BLOCK_SIZE * (sequence % BLOCK_COUNT)


def pc(context):
    return block_address(context // SEQUENCE_LENGTH) + INSTRUCTION_SIZE * (context % SEQUENCE_LENGTH)


def has_bug(sequence):
    return sequence % BUG_PERIOD == BUG_PERIOD - 1


# Addresses.


def data_slot_address(transition):
    return DATA_BASE + ACCESS_SIZE * ((transition // 2) % DATA_SLOTS)


def translate(virtual):
    """The physical address of a virtual one, or None when it is not mapped."""
    for start, size, physical in MAPPINGS:
        if start <= virtual < start + size:
            return physical + virtual - start
    return None


def segment_base(segment):
    """The base of a segment register by name, or of a selector index (always 0)."""
    return SEGMENT_BASES.get(segment, 0)
