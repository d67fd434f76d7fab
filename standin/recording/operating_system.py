"""The guest's operating system: its binaries and their symbols, its processes and threads.
Two processes, "demo" and "worker", take turns every `PROCESS_PERIOD` transitions; every
process has one thread, tid 100 pid + 1."""

import enum

from standin.wire_types import Binary, MappedBinary, MappedMemoryArea, Process, Symbol


class OsFamily(enum.IntEnum):
    windows, linux, android = range(3)


class OsArchi(enum.IntEnum):
    x64, x86, aarch64 = range(3)


OS = dict(family=OsFamily.linux, archi=OsArchi.x64, version=None, kernel=(5, 15, 72, "5.15.72-standin"))

DEMO = MappedBinary("/usr/bin/demo", 0x400000, [MappedMemoryArea(0x400000, 0x2000)])
LIBC = MappedBinary("/usr/lib/libc.so.6", 0x7F0000000000, [MappedMemoryArea(0x7F0000000000, 0x10000)])
KERNEL = MappedBinary("/boot/vmlinux", 0xFFFFFFFF81000000, [MappedMemoryArea(0xFFFFFFFF81000000, 0x100000)])
PROCESS_MAPPING = (DEMO, LIBC)
KERNEL_MAPPING = (KERNEL,)
BINARIES = (DEMO, LIBC, KERNEL)

# Symbols by binary path, in ascending rva. The four demo functions cover four blocks each.
SYMBOLS = {
    DEMO.binary_id: (
        Symbol(True, "main", 0x1000, "main", "int main(int argc, char** argv)"),
        Symbol(True, "parse_input", 0x1040, "parse_input", "int parse_input(const char* text)"),
        Symbol(True, "checksum", 0x1080, "checksum", "unsigned long checksum(const void* data, unsigned long size)"),
        Symbol(True, "report", 0x10C0, "report", "void report(int status)"),
    ),
    LIBC.binary_id: (
        Symbol(True, "memcpy", 0x100, "memcpy", "void* memcpy(void* dst, const void* src, unsigned long n)"),
        Symbol(True, "strlen", 0x200, "strlen", "unsigned long strlen(const char* s)"),
    ),
    KERNEL.binary_id: (
        Symbol(True, "do_syscall_64", 0x1000, "do_syscall_64", "void do_syscall_64(struct pt_regs* regs)"),
    ),
}

DATA_SYMBOLS = {
    DEMO.binary_id: (
        Symbol(True, "slots", 0x200000, "slots"),
        Symbol(True, "greeting", 0x200800, "greeting"),
        Symbol(True, "config_path", 0x200820, "config_path"),
        Symbol(True, "secret", 0x200840, "secret"),
    ),
    LIBC.binary_id: (Symbol(True, "environ", 0x8000, "environ"),),
    KERNEL.binary_id: (Symbol(True, "jiffies", 0x80000, "jiffies"),),
}

PROCESS_PERIOD = 1000
PROCESSES = (
    Process(True, 0x1000, 1, 42, "demo"),
    Process(True, 0x2000, 42, 43, "worker"),
)


def process_at(context):
    return PROCESSES[(context // PROCESS_PERIOD) % len(PROCESSES)]


def thread_at(context):
    process = process_at(context)
    return dict(tid=100 * process.pid + 1, pid=process.pid)


def binaries_at(context):
    return PROCESS_MAPPING + KERNEL_MAPPING


def binary_containing(address, context):
    for b in binaries_at(context):
        if any(a.begin <= address < a.begin + a.size for a in b.memory_areas):
            return b
    return None


def binary_by_path(path):
    for b in BINARIES:
        if b.binary_id == path:
            return Binary(path)
    return None


def symbol_at(binary, rva):
    """The symbol of the binary with the greatest rva not above `rva`, or None."""
    found = None
    for s in SYMBOLS[binary.binary_id]:
        if s.rva <= rva:
            found = s
    return found


def symbols_page(symbols, hint=None, case_sensitive=False, resume_index=0, fetch_count=None):
    """One page of symbols (all of them, or those whose name holds `hint`)."""
    if hint is not None:
        symbols = [s for s in symbols if (hint in s.name if case_sensitive else hint.lower() in s.name.lower())]
    end = None if fetch_count is None else resume_index + fetch_count
    return list(symbols)[resume_index:end]
