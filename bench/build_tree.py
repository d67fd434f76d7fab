"""The build tree a Python benchmark measures, and its tormo_api for this process and the ones
it starts."""

import os
import sys

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def from_command_line(default="build"):
    """The build tree named by the first argument, by default the checkout's `default`."""
    return os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(CHECKOUT, default))


def use_module_of(build):
    """Imports tormo_api from `build`, here and in every process started from here on."""
    python = os.path.join(build, "python")
    if python not in sys.path:
        sys.path.insert(0, python)
    paths = os.environ.get("PYTHONPATH", "").split(os.pathsep)
    if python not in paths:
        os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [python] + paths))
