"""Rendering a catalogue of audio files on a Dask cluster, one task per file.

Without a client the files render on a LocalCluster of this machine, one
single-threaded worker process per core. Given the client of a real cluster
(``dask scheduler`` on one machine, ``dask worker ADDRESS`` on many, with
spectrel2 installed on every one), they render there; inputs and outputs are
then paths on storage that every machine shares under the same names.

Each output is written under a temporary name in a hidden folder beside it
and renamed into place when complete, so an output path only ever holds a
whole file. A file that fails is reported with its error while the others go
on; a task whose worker dies is run again elsewhere by the scheduler.

    python3 -m spectrel2.batch INPUTS... --output 'out/{name}.mp4' [--scheduler ADDRESS]
"""

from __future__ import annotations

import argparse
import dataclasses
import glob
import os
import shutil
import sys
import tempfile
import uuid
from typing import Dict, Iterable, Optional

import spectrel2

# Output names hold this, replaced by each input's file name without its extension.
NAME_PLACEHOLDER = "{name}"
_ANIMATION_SUFFIXES = (".png", ".apng")


def output_for(pattern: str, input: str) -> str:
    """The output of `input` under `pattern`: out/{name}.mp4 -> out/song.mp4."""
    name = os.path.splitext(os.path.basename(os.fspath(input)))[0]
    return pattern.replace(NAME_PLACEHOLDER, name)


@dataclasses.dataclass
class BatchResult:
    """What became of each input: its output, or why it failed."""
    outputs: Dict[str, str] = dataclasses.field(default_factory=dict)
    failures: Dict[str, str] = dataclasses.field(default_factory=dict)

    @property
    def ok(self) -> bool:
        return not self.failures


def _render_task(input: str, output: str, staging_prefix: str, size, jobs: int, look: dict) -> Optional[str]:
    """On a worker: renders one file; None when done, or its error. Other errors (a lost worker) propagate."""
    # A worker process only renders: it keeps its frames' memory as the command does.
    spectrel2._native.keep_frame_memory()
    folder = os.path.dirname(output) or "."
    try:
        os.makedirs(folder, exist_ok=True)
        staging = tempfile.mkdtemp(prefix=staging_prefix, dir=folder)
    except OSError as error:
        return str(error)
    try:
        partial = os.path.join(staging, os.path.basename(output))
        kind = "apng" if output.lower().endswith(_ANIMATION_SUFFIXES) else "video"
        spectrel2.render(input, size=size, jobs=jobs, **{kind: partial}, **look)
        os.replace(partial, output)
        return None
    except (spectrel2.RenderError, OSError, ValueError, MemoryError) as error:
        return str(error) or type(error).__name__
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def _local_client():
    from distributed import Client, LocalCluster
    cluster = LocalCluster(n_workers=os.cpu_count() or 1, threads_per_worker=1, processes=True,
                           dashboard_address=None)
    return Client(cluster), cluster


def render_files(inputs: Iterable, output_pattern: str, client=None, *, size=(800, 400), jobs: int = 0,
                 progress: Optional[bool] = None, **look) -> BatchResult:
    """Renders every input to `output_pattern` (``{name}`` is the input's name; .png/.apng makes
    animated PNGs, anything else a video) with the look of the properties given by their Python
    names. One task per file on `client`, or on a LocalCluster of this machine when None. Each task
    encodes on `jobs` threads (0: one per core, as the command does: the last files of a batch
    then finish on every core instead of one). `progress`: a bar on stderr (default: when it is a terminal)."""
    from distributed import as_completed

    inputs = [os.fspath(path) for path in inputs]
    outputs = [output_for(output_pattern, path) for path in inputs]
    if len(set(outputs)) != len(outputs):
        raise ValueError(f"several inputs would write one output: give the pattern a {NAME_PLACEHOLDER}")
    spectrel2.Control(**look)  # refuses an unknown property or value before anything is sent
    own = None
    if client is None:
        client, own = _local_client()
    # Staging folders of this batch: hidden, beside their outputs, and all gone at the end, a
    # killed worker's among them.
    batch = uuid.uuid4().hex[:12]
    staging_prefix = f".spectrel2-batch-{batch}-"
    result = BatchResult()
    try:
        futures = {client.submit(_render_task, input, output, staging_prefix, tuple(size), jobs, look,
                                 pure=False, key=f"spectrel2-render-{batch}-{index}"): (input, output)
                   for index, (input, output) in enumerate(zip(inputs, outputs))}
        bar = _progress_bar(len(futures), progress)
        try:
            for future in as_completed(futures):
                input, output = futures[future]
                try:
                    error = future.result()
                except Exception as failure:  # the task itself failed: its worker died too often
                    error = f"{type(failure).__name__}: {failure}"
                if error is None:
                    result.outputs[input] = output
                else:
                    result.failures[input] = error
                    bar.write(f"spectrel2.batch: {input}: {error}", file=sys.stderr)
                bar.update(1)
        finally:
            bar.close()
    finally:
        for folder in {os.path.dirname(output) or "." for output in outputs}:
            for staging in glob.glob(os.path.join(glob.escape(folder), glob.escape(staging_prefix) + "*")):
                shutil.rmtree(staging, ignore_errors=True)
        if own is not None:
            client.close()
            own.close()
    return result


def _progress_bar(total: int, shown: Optional[bool]):
    from tqdm import tqdm
    if shown is None:
        shown = sys.stderr.isatty()
    return tqdm(total=total, unit="file", disable=not shown, file=sys.stderr)


def _property_value(text: str, info: spectrel2.PropertyInfo):
    if info.type == "boolean":
        if text.lower() in ("1", "true", "yes", "on"):
            return True
        if text.lower() in ("0", "false", "no", "off"):
            return False
        raise ValueError(f"{info.python_name} is true or false, not {text!r}")
    if info.enumeration is not None and text in info.enumeration.__members__:
        return info.enumeration[text]
    if info.type == "colour" and text.startswith("#") and len(text) == 7:
        red, green, blue = (int(text[i:i + 2], 16) for i in (1, 3, 5))
        return blue << 16 | green << 8 | red
    return int(text, 0)


def parse_look(settings: Iterable[str]) -> dict:
    """NAME=VALUE pairs with Python property names: vis_type=vtFFTFire, back_color=#102030, grid_visible=false."""
    by_name = {info.python_name: info for info in spectrel2.PROPERTIES.values() if info.writable}
    look = {}
    for setting in settings:
        name, equals, text = setting.partition("=")
        if not equals or name not in by_name or by_name[name].type == "font":
            raise ValueError(f"--set {setting!r}: NAME=VALUE with NAME one of {', '.join(sorted(by_name))}")
        look[name] = _property_value(text, by_name[name])
    return look


def _size(text: str):
    width, x, height = text.lower().partition("x")
    if not x:
        raise argparse.ArgumentTypeError(f"a size is WIDTHxHEIGHT, not {text!r}")
    return int(width), int(height)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m spectrel2.batch",
                                     description="Render audio files through the Spectrel2 control on a Dask cluster.")
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="audio files")
    parser.add_argument("--output", required=True, metavar="PATTERN",
                        help="output of each input, {name} its name: out/{name}.mp4 (video) or out/{name}.png")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a Dask scheduler, tcp://host:8786 (default: a local cluster, a worker per core)")
    parser.add_argument("--size", type=_size, default=(800, 400), metavar="WxH", help="frame size (800x400)")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                        help="a property by its Python name, e.g. vis_type=vtFFTFire; again for more")
    parser.add_argument("--jobs", type=int, default=0, help="encoding threads of each task (0: one per core)")
    parser.add_argument("--quiet", action="store_true", help="no progress bar")
    args = parser.parse_args(argv)
    try:
        look = parse_look(args.set)
    except ValueError as error:
        parser.error(str(error))
    client = None
    if args.scheduler:
        from distributed import Client
        client = Client(args.scheduler)
    try:
        result = render_files(args.inputs, args.output, client, size=args.size, jobs=args.jobs,
                              progress=False if args.quiet else None, **look)
    except (ValueError, AttributeError, TypeError) as error:
        print(f"spectrel2.batch: {error}", file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    print(f"{len(result.outputs)} rendered, {len(result.failures)} failed")
    return 0 if result.ok else 1


if __name__ == "__main__":
    sys.exit(main())
