"""What the server tells of itself and of the trace beyond the execution: its summary,
logs, annotations, devices, framebuffer and taint warnings."""

from standin.recording.layout import BLOCK_SIZE, CODE_BASE, RUN_NAME
from standin.wire_types import ExecutionPoint, Log, LogLevel, PhysicalAddress

LOGS = (
    Log("Analysis started", LogLevel.success, ExecutionPoint()),
    Log("Recording holds 3000 transitions", LogLevel.general, ExecutionPoint(RUN_NAME, 0, 0)),
    Log("Unknown device access", LogLevel.warning, ExecutionPoint(RUN_NAME, 308, 2)),
)

INITIAL_STATIC_ANNOTATIONS = {
    CODE_BASE: ["entry point"],
    CODE_BASE + 3 * BLOCK_SIZE: ["checksum loop", "hot"],
}

DEVICE_PACKETS = {"e1000": 12, "usb-ohci": 3}
INITIAL_SERVICE_TIMEOUT = 60
PROJECT = "standin"
TRACE_PATH = "/standin/recordings/demo"
VERSION = "standin 1.0"
FRAMEBUFFER = dict(
    width=800, height=600, bpp=4, line_size=3200, total_size=1_920_000, address=PhysicalAddress(True, 0x1E00000)
)
# Warning codes of every taint: forward read misalignment, a lifting error, backward FPU access.
TAINT_WARNINGS = (0x8001, 7, 0xA000)
