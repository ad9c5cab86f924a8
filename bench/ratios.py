#!/usr/bin/env python3
"""Runs one benchmark program with interleaved repetitions and prints, for
each pair of benchmarks, the min and median times of both sides and their
ratios.

  bench/ratios.py PROGRAM SUBJECT=ANCHOR [SUBJECT=ANCHOR ...] [-r REPS] [-t MIN_TIME] [-f FILTER]

SUBJECT and ANCHOR are benchmark name prefixes: SUBJECT/args pairs with the
ANCHOR whose own args are the longest prefix of those args (for instance
ComposeFrameBench/width:800/height:400/VisType:3 with FloorBench/width:800/height:400).
"""

import argparse
import json
import re
import statistics
import subprocess
import sys


def run(program, reps, min_time, name_filter):
    command = [program, f"--benchmark_repetitions={reps}", "--benchmark_enable_random_interleaving=true",
               f"--benchmark_min_time={min_time}", "--benchmark_format=json",
               "--benchmark_report_aggregates_only=false"]
    if name_filter:
        command.append(f"--benchmark_filter={name_filter}")
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(output)["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        times.setdefault(b["run_name"], []).append(b["real_time"] * unit)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("pairs", nargs="+")
    parser.add_argument("-r", "--repetitions", type=int, default=10)
    parser.add_argument("-t", "--min-time", default="0.1")
    parser.add_argument("-f", "--filter", default="")
    args = parser.parse_args()
    times = run(args.program, args.repetitions, args.min_time, args.filter)

    def natural(name):
        return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]

    print(f"{'benchmark (us)':58} {'min':>9} {'median':>9} {'anchor min':>11} {'median':>9} "
          f"{'ratio min':>9} {'median':>7}")
    for pair in args.pairs:
        subject, anchor = pair.split("=")
        print(f"-- {subject} against {anchor}")
        for name in sorted((n for n in times if n.startswith(subject + "/") or n == subject), key=natural):
            rest = name[len(subject):]
            candidates = [a for a in times if a.startswith(anchor) and rest.startswith(a[len(anchor):])]
            if not candidates:
                continue
            match = max(candidates, key=len)
            s, a = times[name], times[match]
            print(f"{name:58} {min(s):9.2f} {statistics.median(s):9.2f} {min(a):11.2f} "
                  f"{statistics.median(a):9.2f} {min(s) / min(a):9.2f} "
                  f"{statistics.median(s) / statistics.median(a):7.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
