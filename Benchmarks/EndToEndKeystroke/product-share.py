#!/usr/bin/env python3
"""How much of a growth row's main-thread CPU is the product's own.

The keystroke benchmark's CPU counters hold everything the main thread does for the key, and on
the simulated desktop that includes the simulated host answering the requests (its fields lay out
and segment their text again after every edit). This reads `perf script` output of a run and
splits the main thread's samples taken while the measured key and its refresh run (under
typedCharacter: the key's delivery and the settling after it, not the untimed retyping in
suggest nor the desk's setup) into the simulated host's (any frame of SimulatedAccessibilityHost,
a simulated field or element, the simulated desktop or input system, or the desktop's panel, whose
ordering shows and raises a toolkit window on the offscreen platform where the system would only
be asked to) and the product's. Multiply the share by the row's cpuMsInAll from a run without perf.

    perf record -F 2000 --call-graph dwarf,65528 -o key.perf \\
        EndToEndKeystrokeBenchmarks --benchmark_filter='^growth/absorbed/Slack/draft:100000/' \\
        --benchmark_repetitions=5
    perf script -i key.perf -F comm,pid,tid,ip,sym | product-share.py [top]

With `top`, the product's busiest functions are listed too.
"""

import re
import sys

SIMULATED = ("corvaline::ax::Simulated", "corvaline::desktop::Simulated", "corvaline::eventservices::Simulated",
             "corvaline::desktop::Panel::")
UNTIMED = ("AcceptanceDesk::start", "~AcceptanceDesk", "AcceptanceDesk::AcceptanceDesk")
MEASURED = ("SimulatedHIDSource::key", "AcceptanceDesk::settle", "TestExecutor::advanceToNextTimer")


def classify(frames):
    if not any("typedCharacter" in frame for frame in frames):
        return None
    if any(re.search(r"::suggest\b", frame) or frame.startswith(UNTIMED) or any(u in frame for u in UNTIMED)
           for frame in frames):
        return None
    if not any(any(m in frame for m in MEASURED) for frame in frames):
        return None
    if any(frame.startswith(SIMULATED) or "AcceptanceDesk::focusedField" in frame or "AcceptanceDesk::ghostText" in frame
           for frame in frames):
        return "simulated"
    return "product"


def samples(lines):
    header, frames = None, []
    for line in lines:
        if not line.strip():
            if header:
                yield header, frames
            header, frames = None, []
        elif not line.startswith(("\t", " ")):
            parts = line.split()
            pid, _, tid = parts[1].partition("/")
            header = (parts[0], pid, tid or pid)
        else:
            parts = line.strip().split(" ", 1)
            if len(parts) == 2:
                frames.append(parts[1].rsplit(" (", 1)[0])
    if header:
        yield header, frames


def main():
    top = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    counts = {"simulated": 0, "product": 0}
    busiest = {}
    for (comm, pid, tid), frames in samples(sys.stdin):
        # The benchmark's main thread, which runs the main executor, is its process's first.
        if tid != pid:
            continue
        kind = classify(frames)
        if not kind:
            continue
        counts[kind] += 1
        if kind == "product" and frames:
            own = next((f for f in frames if f.startswith("corvaline::") and not f.startswith("corvaline::text::")), frames[0])
            busiest[own] = busiest.get(own, 0) + 1
    total = counts["simulated"] + counts["product"]
    share = counts["product"] / total if total else 0.0
    print(f"samples {total}  simulated {counts['simulated']}  product {counts['product']}  productShare {share:.3f}")
    for name, count in sorted(busiest.items(), key=lambda item: -item[1])[:top]:
        print(f"{count:6d}  {name[:150]}")


if __name__ == "__main__":
    main()
