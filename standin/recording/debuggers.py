"""The debuggers: breakpoint ids count from 1; a live machine starts paused."""

import enum


class VmStatus(enum.IntEnum):
    running, breaking, pausing, unknown = range(4)


VM_INITIAL_STATUS = VmStatus.pausing
