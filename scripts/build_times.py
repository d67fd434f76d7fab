"""Where a build spent its time, from ninja's log of it: the time of each target (the sum of its
steps) and the slowest steps.

    .venv/bin/python scripts/build_times.py build [--top 15]

Run it on a build tree built from clean: ninja logs only the steps it ran, the latest run of
each. A build tree with the module's own Cap'n Proto (own-capnproto/) counts that sub-build as
a target of its own. Times are wall-clock times of each step, which a busy machine stretches.
"""

import argparse
import os
import re
from collections import defaultdict

# An object file's target is the CMake target whose CMakeFiles/<target>.dir holds it.
TARGET_DIRECTORY = re.compile(r"CMakeFiles/([^/]+)\.dir/")


def steps(log_path):
    """Each step of the log as (seconds, outputs), the latest run of each only. A step of
    several outputs has a line for each, with the same times and hash."""
    latest = {}
    with open(log_path) as log:
        for line in log:
            if line.startswith("#"):
                continue
            start, end, _mtime, output, command_hash = line.rstrip("\n").split("\t")
            latest[output] = (int(start), int(end), command_hash)
    outputs_of = defaultdict(list)
    for output, step in latest.items():
        outputs_of[step].append(output)
    return [((end - start) / 1000, outputs) for (start, end, _), outputs in outputs_of.items()]


def target_of(output):
    match = TARGET_DIRECTORY.search(output)
    if match:
        return match.group(1)
    return "(links and custom steps)"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="a build tree of ninja")
    parser.add_argument("--top", type=int, default=15, help="how many of the slowest steps to list")
    arguments = parser.parse_args()

    by_target = defaultdict(lambda: [0.0, 0])
    every_step = []
    logs = [("", os.path.join(arguments.build, ".ninja_log"))]
    own = os.path.join(arguments.build, "own-capnproto", ".ninja_log")
    if os.path.exists(own):
        logs.append(("own-capnproto: ", own))
    for prefix, log_path in logs:
        for seconds, outputs in steps(log_path):
            # The outer log times the whole sub-build as one step; its own log has the detail.
            if any("own_capnproto-stamp/own_capnproto-build" in output for output in outputs):
                continue
            output = min(outputs, key=len)
            target = prefix + target_of(output)
            by_target[target][0] += seconds
            by_target[target][1] += 1
            every_step.append((seconds, prefix + output))

    total = sum(seconds for seconds, _ in by_target.values())
    print(f"{'seconds':>9} {'steps':>5}  target (the sum of its steps' times)")
    for target, (seconds, count) in sorted(by_target.items(), key=lambda item: -item[1][0]):
        print(f"{seconds:9.1f} {count:5d}  {target}")
    print(f"{total:9.1f} {sum(count for _, count in by_target.values()):5d}  all")
    print(f"\n{'seconds':>9}  the {arguments.top} slowest steps")
    for seconds, output in sorted(every_step, reverse=True)[: arguments.top]:
        print(f"{seconds:9.1f}  {output}")


if __name__ == "__main__":
    main()
