#!@Python_EXECUTABLE@
"""The host's loop, send / tick / capture at 800 x 400, from Python and from
C++ in one run: rounds of each in turn, the min and median seconds per
iteration of each, and Python's over C++'s (the goal: at most 1.2).

    loop_bench.py [ITERATIONS [ROUNDS]]      (default 200 iterations, 9 rounds)

Google Benchmark's options, as CI passes them, ask for one short round."""

import math
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, "@SPECTREL2_PYTHON_PATH@")
import numpy as np  # noqa: E402

import spectrel2  # noqa: E402

CPP_LOOP = "@SPECTREL2_CPP_LOOP@"
RATE, WIDTH, HEIGHT, BLOCK = 44100, 800, 400, 1024


def blocks(iterations):
    """The C++ loop's blocks: a sweep on the left, a tone on the right."""
    out = []
    for k in range(iterations):
        t = (k * BLOCK + np.arange(BLOCK)) / RATE
        left = (20000.0 * np.sin(2 * math.pi * (200.0 + 300.0 * t) * t)).astype(np.int16)
        right = (12000.0 * np.sin(2 * math.pi * 440.0 * t)).astype(np.int16)
        out.append(np.stack([left, right], axis=1))
    return out


def python_round(control, data):
    start = time.perf_counter()
    for block in data:
        control.send(block)
        control.tick()
        control.capture(WIDTH, HEIGHT)
    return (time.perf_counter() - start) / len(data)


def main(argv):
    short = bool(argv) and argv[0].startswith("--benchmark")
    iterations = 5 if short else int(argv[0]) if argv else 200
    rounds = 1 if short else int(argv[1]) if len(argv) > 1 else 9
    data = blocks(iterations)
    control = spectrel2.Control(vis_type=spectrel2.VisTypeConstants.vtFFTFire)
    control.set_format(RATE, 2)
    control.capture(WIDTH, HEIGHT)  # untimed: the first capture builds the bar cache
    python, cpp = [], []
    for _ in range(rounds):
        out = subprocess.run([CPP_LOOP, str(iterations)], check=True, capture_output=True, text=True).stdout
        cpp.append(float(out.split()[0]))
        python.append(python_round(control, data))
    print(f"send/tick/capture {WIDTH}x{HEIGHT}, {iterations} iterations x {rounds} rounds (ms per iteration)")
    for name, times in (("C++", cpp), ("Python", python)):
        print(f"  {name:7} min {min(times) * 1e3:8.3f}  median {statistics.median(times) * 1e3:8.3f}")
    print(f"  Python / C++: min {min(python) / min(cpp):.3f}  median "
          f"{statistics.median(python) / statistics.median(cpp):.3f}  (goal <= 1.2)")


if __name__ == "__main__":
    main(sys.argv[1:])
