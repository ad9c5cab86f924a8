"""Rendering from Python: the render command's files and frames, videos and
animations of a FLAC file, the frame iterator, progress, and renders on
several threads at once."""

import gc
import json
import math
import os
import struct
import subprocess
import sys
import threading

import numpy as np
import pytest

import spectrel2
from spectrel2 import Control, VisTypeConstants as Vis, FFTWindowEnum as Window

from conftest import read_png, signal, write_flac, write_wav

SIZE = (96, 64)


@pytest.fixture(scope="module")
def flac(tmp_path_factory):
    return write_flac(tmp_path_factory.mktemp("audio") / "song.flac", signal(1.0))


# The command's name of each type: with --settings it only picks how the
# animation's rows are packed, as the look's type does from Python.
TYPE_OPTIONS = {Vis.vtAnalog: "analog", Vis.vtFFTLinear: "linear", Vis.vtFFTNormal: "log", Vis.vtFFTFire: "fire",
                Vis.vtFFTGlass: "glass", Vis.vtFFTKryptonite: "kryptonite"}


def command_look(tmp_path, control):
    """The command's options for the look of `control`: its settings, saved."""
    settings = tmp_path / "look.ole"
    control.save_settings(settings)
    return [f"--settings={settings}", f"--type={TYPE_OPTIONS[control.vis_type]}"]


LOOKS = [
    pytest.param(dict(vis_type=Vis.vtFFTFire, window_fft_type=Window.fftWindowHanning, window_array_size=256),
                 id="fire"),
    pytest.param(dict(vis_type=Vis.vtAnalog, grid_visible=False, back_color=0x00403020), id="analog"),
    pytest.param(dict(vis_type=Vis.vtFFTNormal, border_style=spectrel2.BorderTypeConstants.bLowered,
                      grid_y_min=20, grid_y_max=80), id="log-range"),
]


@pytest.mark.parametrize("look", LOOKS)
def test_render_and_frames_give_the_render_commands_frames(tmp_path, command, flac, look):
    options = command_look(tmp_path, Control(**look))
    geometry = f"--geometry={SIZE[0]}x{SIZE[1]}"
    subprocess.run([command, "--quiet", *options, geometry, "--duration=0.4", f"--output-dir={tmp_path / 'cmd'}",
                    flac], check=True)
    result = spectrel2.render(flac, frames_dir=tmp_path / "py", size=SIZE, duration=0.4, **look)
    names = sorted(os.listdir(tmp_path / "cmd"))
    assert result["frames"] == len(names) == len(os.listdir(tmp_path / "py")) == 14
    for name in names:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "cmd" / name).read_bytes(), name
    # The iterator's arrays are the files' pixels; a few of them suffice.
    stream = list(spectrel2.frames(flac, size=SIZE, duration=0.4, **look))
    assert len(stream) == len(names)
    for index in (0, 5, len(names) - 1):
        assert np.array_equal(stream[index][1], read_png(tmp_path / "cmd" / names[index])), names[index]


def test_a_controls_look_renders_as_the_command_renders_its_settings(tmp_path, command, flac):
    control = Control(vis_type=Vis.vtFFTGlass, border_style=spectrel2.BorderTypeConstants.bSingle,
                      grid_y_min=20, scale_font=spectrel2.ScaleFont("DejaVu Sans", 7.5))
    subprocess.run([command, "--quiet", *command_look(tmp_path, control), "--geometry=120x80", "--duration=0.2",
                    f"--apng={tmp_path / 'cmd.png'}", flac], check=True)
    spectrel2.render(flac, apng=tmp_path / "py.png", size=(120, 80), duration=0.2, control=control)
    assert (tmp_path / "py.png").read_bytes() == (tmp_path / "cmd.png").read_bytes()


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height",
                          "-show_entries", "format=duration", "-of", "json", str(path)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def animation_frames(path):
    """The frame count of an animated PNG's acTL chunk."""
    data = path.read_bytes()
    at = data.index(b"acTL")
    return struct.unpack(">I", data[at + 4:at + 8])[0]


@pytest.mark.skipif(not os.path.exists("/usr/bin/ffprobe"), reason="no ffprobe to read the video with")
def test_a_flac_file_renders_to_mp4_and_apng(tmp_path, flac):
    result = spectrel2.render(flac, video=tmp_path / "song.mp4", apng=tmp_path / "song.png", size=(160, 96),
                              vis_type=Vis.vtFFTKryptonite)
    assert result["ticks"] == math.ceil(1.0 / spectrel2.TICK_SECONDS) == result["frames"]
    info = probe(tmp_path / "song.mp4")
    kinds = {stream["codec_type"]: stream for stream in info["streams"]}
    assert kinds["video"]["codec_name"] == "h264" and (kinds["video"]["width"], kinds["video"]["height"]) == (160, 96)
    assert kinds["audio"]["codec_name"] == "aac"
    assert abs(float(info["format"]["duration"]) - 1.0) < 0.1
    assert animation_frames(tmp_path / "song.png") == result["animation_frames"] > 1
    assert sorted(os.listdir(tmp_path)) == ["song.mp4", "song.png"]


@pytest.mark.parametrize("seconds, duration, max_frames, count", [
    (1.0, None, None, 34),   # every tick whose block starts inside the audio
    (0.3, None, None, 10),
    (1.0, 0.5, None, 17),
    (1.0, None, 5, 5),
    (0.001, None, None, 1),  # at least one
])
def test_the_frame_iterator_gives_a_frame_per_tick(tmp_path, seconds, duration, max_frames, count):
    wav = write_wav(tmp_path / "a.wav", signal(seconds, 1))
    stream = spectrel2.frames(wav, size=(40, 30), duration=duration, max_frames=max_frames)
    assert len(stream) == count
    seen = list(stream)
    assert [t for t, _ in seen] == pytest.approx([k * spectrel2.TICK_SECONDS for k in range(count)])
    assert all(frame.shape == (30, 40, 3) for _, frame in seen)


def test_progress_reports_ticks_up_to_the_end(tmp_path, flac):
    calls = []
    result = spectrel2.render(flac, apng=tmp_path / "a.png", size=SIZE, progress=lambda *a: calls.append(a))
    done = [c[0] for c in calls]
    assert done == sorted(done) and calls[-1][:2] == (result["ticks"], result["ticks"])
    assert all(c[1] == result["ticks"] for c in calls)


def test_a_callback_that_raises_stops_the_render_and_leaves_no_file(tmp_path, flac):
    class Stop(Exception):
        pass

    def progress(done, total, frames):
        if done > 5:
            raise Stop("enough")
    with pytest.raises(Stop, match="enough"):
        spectrel2.render(flac, video=tmp_path / "a.mp4", apng=tmp_path / "a.png", size=SIZE, progress=progress)
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("arguments, error", [
    (dict(input="missing.flac", apng="out.png"), spectrel2.RenderError),
    (dict(input="broken.flac", apng="out.png"), spectrel2.RenderError),
    (dict(input="song.flac"), ValueError),
    (dict(input="song.flac", apng="out.png", size=(0, 10)), ValueError),
    (dict(input="song.flac", apng="out.png", size=(100000, 10)), ValueError),
    (dict(input="song.flac", apng="song.flac"), spectrel2.RenderError),  # an output may not be its input
    (dict(input="song.flac", apng="no/such/folder/out.png"), spectrel2.RenderError),
    (dict(input="song.flac", apng="out.png", colour_of_the_sky=3), AttributeError),
])
def test_render_refuses_what_it_cannot_do(tmp_path, flac, arguments, error):
    os.symlink(flac, tmp_path / "song.flac")
    (tmp_path / "broken.flac").write_bytes(b"fLaC" + os.urandom(300))
    arguments = dict(arguments)
    input = tmp_path / arguments.pop("input")
    for key in ("apng",):
        if key in arguments:
            arguments[key] = tmp_path / arguments[key]
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(error):
        spectrel2.render(input, **arguments)
    assert sorted(os.listdir(tmp_path)) == before


@pytest.mark.parametrize("input, size, error", [
    ("missing.flac", SIZE, spectrel2.RenderError),
    ("broken.flac", SIZE, spectrel2.RenderError),
    ("song.flac", (0, 5), ValueError),
    ("song.flac", (9000, 9000), ValueError),
])
def test_frames_refuses_what_it_cannot_do(tmp_path, flac, input, size, error):
    os.symlink(flac, tmp_path / "song.flac")
    (tmp_path / "broken.flac").write_bytes(b"fLaC" + os.urandom(300))
    with pytest.raises(error):
        spectrel2.frames(tmp_path / input, size=size)


def test_two_threads_render_at_once_as_one_does_alone(tmp_path, flac):
    looks = [dict(vis_type=Vis.vtFFTFire), dict(vis_type=Vis.vtFFTNormal, window_fft_type=Window.fftWindowWelch)]
    for index, look in enumerate(looks):
        spectrel2.render(flac, apng=tmp_path / f"alone-{index}.png", size=SIZE, **look)
    errors = []

    def work(index, look):
        try:
            spectrel2.render(flac, apng=tmp_path / f"together-{index}.png", size=SIZE, jobs=2,
                             progress=lambda *a: None, **look)
        except Exception as error:  # pragma: no cover - what the test looks for
            errors.append(error)
    threads = [threading.Thread(target=work, args=item) for item in enumerate(looks)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for index in range(len(looks)):
        assert (tmp_path / f"together-{index}.png").read_bytes() == (tmp_path / f"alone-{index}.png").read_bytes()


def test_a_control_collected_while_its_look_renders(tmp_path, flac):
    control = Control(vis_type=Vis.vtFFTGlass)
    expected = spectrel2.render(flac, apng=tmp_path / "expected.png", size=SIZE, control=control)
    started = threading.Event()
    outcome = {}

    def progress(done, total, frames):
        started.set()

    def work():
        outcome["result"] = spectrel2.render(flac, apng=tmp_path / "a.png", size=SIZE, control=control_ref.pop(),
                                             progress=progress)
    control_ref = [control]
    del control
    thread = threading.Thread(target=work)
    thread.start()
    started.wait()
    gc.collect()
    thread.join()
    assert outcome["result"] == expected
    assert (tmp_path / "a.png").read_bytes() == (tmp_path / "expected.png").read_bytes()


def test_a_frame_iterator_outlives_its_caller_and_frames_outlive_it(tmp_path, flac):
    stream = spectrel2.frames(flac, size=SIZE)
    first = next(stream)[1]
    copy = first.copy()
    del stream
    gc.collect()
    assert np.array_equal(first, copy)


def test_a_render_keeps_no_reference_to_its_callback(tmp_path, flac):
    def progress(done, total, frames):
        if done > total // 2:
            raise KeyError("half")
    before = sys.getrefcount(progress)
    spectrel2.render(flac, apng=tmp_path / "a.png", size=SIZE, progress=lambda *a: None)
    with pytest.raises(KeyError):
        spectrel2.render(flac, apng=tmp_path / "b.png", size=SIZE, progress=progress)
    gc.collect()
    assert sys.getrefcount(progress) == before
