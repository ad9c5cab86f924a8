"""Batches on Dask: a LocalCluster of three worker processes renders files,
reports the broken one, and survives a worker killed mid-batch, leaving only
whole outputs."""

import json
import os
import signal as signals
import subprocess
import sys
import threading
import time

import pytest

distributed = pytest.importorskip("distributed")

import spectrel2
import spectrel2.batch as batch
from spectrel2 import VisTypeConstants as Vis

from conftest import signal, write_flac

SIZE = (128, 72)


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None)
    with distributed.Client(cluster) as client:
        yield client
    cluster.close()


def make_inputs(folder, count, seconds, broken=()):
    folder.mkdir()
    paths = []
    for index in range(count):
        path = folder / f"track-{index}.flac"
        if index in broken:
            path.write_bytes(b"fLaC" + bytes(range(256)) * 4)  # a header, then nonsense
        else:
            write_flac(path, signal(seconds, 2, seed=index))
        paths.append(path)
    return paths


def duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration:stream=codec_type",
                          "-of", "json", str(path)], check=True, capture_output=True, text=True).stdout
    info = json.loads(out)
    assert {s["codec_type"] for s in info["streams"]} == {"video", "audio"}
    return float(info["format"]["duration"])


def test_a_broken_file_is_reported_and_the_others_complete(tmp_path, client):
    inputs = make_inputs(tmp_path / "in", 8, 0.5, broken={3})
    result = batch.render_files(inputs, str(tmp_path / "out" / "{name}.mp4"), client, size=SIZE,
                                vis_type=Vis.vtFFTFire)
    assert list(result.failures) == [str(inputs[3])] and result.failures[str(inputs[3])]
    assert sorted(result.outputs) == sorted(str(p) for i, p in enumerate(inputs) if i != 3)
    assert sorted(os.listdir(tmp_path / "out")) == sorted(f"track-{i}.mp4" for i in range(8) if i != 3)
    for output in result.outputs.values():
        assert abs(duration(output) - 0.5) < 0.1


def test_a_worker_killed_mid_batch_leaves_every_output_whole(tmp_path, client):
    inputs = make_inputs(tmp_path / "in", 6, 6.0)
    pids = client.run(os.getpid)
    outcome = {}
    thread = threading.Thread(target=lambda: outcome.update(result=batch.render_files(
        inputs, str(tmp_path / "out" / "{name}.png"), client, size=SIZE)))
    thread.start()
    # The first worker seen rendering dies while it does.
    victim = None
    while victim is None and thread.is_alive():
        busy = [worker for worker, keys in client.processing().items() if keys]
        victim = busy[0] if busy else None
        time.sleep(0.01)
    assert victim is not None, "the batch ended before a worker was seen busy"
    os.kill(pids[victim], signals.SIGKILL)
    thread.join()
    result = outcome["result"]
    assert result.ok, result.failures
    assert sorted(os.listdir(tmp_path / "out")) == sorted(f"track-{i}.png" for i in range(6))
    expected = spectrel2.render(inputs[0], apng=tmp_path / "expected.png", size=SIZE)
    for output in result.outputs.values():
        data = open(output, "rb").read()
        assert data.endswith(b"IEND\xaeB`\x82")
        assert len(data) > 1000
    assert open(result.outputs[str(inputs[0])], "rb").read() == (tmp_path / "expected.png").read_bytes()
    assert expected["frames"] == 200


def test_outputs_that_would_collide_are_refused_before_anything_runs(tmp_path, client):
    inputs = make_inputs(tmp_path / "in", 2, 0.1)
    with pytest.raises(ValueError, match="name"):
        batch.render_files(inputs, str(tmp_path / "out.mp4"), client)
    with pytest.raises(AttributeError):
        batch.render_files(inputs, str(tmp_path / "{name}.mp4"), client, colour_of_the_sky=1)
    assert sorted(os.listdir(tmp_path)) == ["in"]


def test_the_command_renders_on_a_running_scheduler(tmp_path, client):
    inputs = make_inputs(tmp_path / "in", 3, 0.3, broken={1})
    out = subprocess.run([sys.executable, "-m", "spectrel2.batch", *map(str, inputs), "--output",
                          str(tmp_path / "out" / "{name}.png"), "--scheduler", client.scheduler.address,
                          "--size", "64x48", "--set", "vis_type=vtFFTGlass", "--set", "back_color=#102030",
                          "--set", "grid_visible=false", "--quiet"], capture_output=True, text=True)
    assert out.returncode == 1, out.stderr
    assert "2 rendered, 1 failed" in out.stdout and "track-1.flac" in out.stderr
    assert sorted(os.listdir(tmp_path / "out")) == ["track-0.png", "track-2.png"]


@pytest.mark.parametrize("setting, expected", [
    ("vis_type=vtFFTFire", dict(vis_type=Vis.vtFFTFire)),
    ("vis_type=2", dict(vis_type=2)),
    ("back_color=#102030", dict(back_color=0x302010)),
    ("back_color=0x80000005", dict(back_color=0x80000005)),
    ("scale_x_visible=off", dict(scale_x_visible=False)),
])
def test_look_settings_parse_by_property(setting, expected):
    assert batch.parse_look([setting]) == expected


@pytest.mark.parametrize("setting", ["vis_type", "array_frequency=1", "no_such=1", "grid_visible=maybe",
                                     "vis_type=vtNothing"])
def test_look_settings_refuse_what_is_no_property_value(setting):
    with pytest.raises(ValueError):
        batch.parse_look([setting])
