#!@Python_EXECUTABLE@
"""A batch of audio files rendered to MP4 at 800 x 400: spectrel2.batch on a
LocalCluster with one worker per core against the render command's own
batch mode (all inputs on one command line), in turn, on the same files.
Prints the min and median wall seconds of each and the batch's over the
command's (the goal: at most 1.15). The cluster is started once, before the
timed runs; its start is printed apart.

    batch_bench.py [FILES [SECONDS [ROUNDS]]]    (default 16 files of 20 s, 5 rounds)

Google Benchmark's options, as CI passes them, ask for one short round."""

import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, "@SPECTREL2_PYTHON_PATH@")
import numpy as np  # noqa: E402

import spectrel2.batch  # noqa: E402

COMMAND = "@SPECTREL2_COMMAND@"
RATE, SIZE = 44100, (800, 400)


def write_input(path, seconds, seed):
    """Stereo music-like sound: a wobbling tone, gated bursts and noise."""
    t = np.arange(int(seconds * RATE)) / RATE
    noise = np.random.default_rng(seed).uniform(-1, 1, (t.size, 2))
    left = 0.3 * np.sin(2 * math.pi * (220 + 200 * np.sin(2 * math.pi * 0.1 * t)) * t)
    right = 0.2 * np.sin(2 * math.pi * 1760 * t) * (np.mod(t, 0.5) < 0.25)
    samples = (np.stack([left, right], axis=1) + 0.1 * noise) * 32000
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.astype(np.int16).tobytes())


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main(argv):
    from distributed import Client, LocalCluster
    short = bool(argv) and argv[0].startswith("--benchmark")
    files = 2 if short else int(argv[0]) if argv else 16
    seconds = 1.0 if short else float(argv[1]) if len(argv) > 1 else 20.0
    rounds = 1 if short else int(argv[2]) if len(argv) > 2 else 5
    cores = os.cpu_count() or 1
    work = tempfile.mkdtemp(prefix="spectrel2-batch-bench-")
    try:
        inputs = [os.path.join(work, f"in-{i:02}.wav") for i in range(files)]
        for seed, path in enumerate(inputs):
            write_input(path, seconds, seed)
        started = time.perf_counter()
        cluster = LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
        start_seconds = time.perf_counter() - started
        pattern = os.path.join(work, "{out}", "{name}.mp4")

        def command():
            out = pattern.replace("{out}", "cmd")
            os.makedirs(os.path.dirname(out), exist_ok=True)
            subprocess.run([COMMAND, "--quiet", f"--geometry={SIZE[0]}x{SIZE[1]}", f"--video={out}", *inputs],
                           check=True)

        def dask():
            result = spectrel2.batch.render_files(inputs, pattern.replace("{out}", "dask"), client, size=SIZE,
                                                  progress=False)
            assert result.ok, result.failures

        times = {"command": [], "dask": []}
        for _ in range(rounds):
            times["command"].append(timed(command))
            times["dask"].append(timed(dask))
        client.close()
        cluster.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{files} files of {seconds:g} s to MP4 at {SIZE[0]}x{SIZE[1]}, {cores} cores, {rounds} rounds (s)")
    for name, values in times.items():
        print(f"  {name:8} min {min(values):8.3f}  median {statistics.median(values):8.3f}")
    print(f"  LocalCluster start {start_seconds:.3f} s (not in the times above)")
    pairs = [d / c for d, c in zip(times["dask"], times["command"])]
    print(f"  dask / command: min {min(times['dask']) / min(times['command']):.3f}  median "
          f"{statistics.median(times['dask']) / statistics.median(times['command']):.3f}  "
          f"median of the rounds' ratios {statistics.median(pairs):.3f}  (goal <= 1.15)")


if __name__ == "__main__":
    main(sys.argv[1:])
