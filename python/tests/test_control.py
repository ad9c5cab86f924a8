"""The control from Python: the same frames and bytes as from C++, the
properties from the catalogue, the samples it takes and refuses, settings and
their errors, and one control shared by threads."""

import array
import subprocess
import threading

import numpy as np
import pytest

import spectrel2
from spectrel2 import Control, VisTypeConstants as Vis, FFTWindowEnum as Window

from conftest import RATE, read_png, signal

LOOKS = [
    pytest.param(dict(vis_type=Vis.vtAnalog), 1, (160, 96), id="oscilloscope-mono"),
    pytest.param(dict(vis_type=Vis.vtFFTNormal, window_fft_type=Window.fftWindowHanning,
                      window_array_size=256), 2, (200, 120), id="log-spectrum-stereo"),
    pytest.param(dict(vis_type=Vis.vtFFTFire, back_color=0x00402010, grid_visible=False,
                      grid_y_min=10, grid_y_max=90), 2, (123, 77), id="fire-bars-odd-size"),
    pytest.param(dict(vis_type=Vis.vtFFTKryptonite, border_style=spectrel2.BorderTypeConstants.bRaised,
                      scale_x_visible=False, window_array_size=4096), 1, (96, 200), id="kryptonite-tall"),
]


def native_value(name, value):
    """A property's value as the reference program sets it by name."""
    info = spectrel2.PROPERTIES[name]
    return (-1 if value else 0) if info.type == "boolean" else int(value)


@pytest.mark.parametrize("look, channels, size", LOOKS)
def test_frames_and_saved_bytes_equal_the_native_controls(tmp_path, reference_frames, look, channels, size):
    samples = signal(0.5, channels)
    control = Control(**look)
    control.set_format(RATE, channels)
    block = control.window_array_size
    frames = []
    for at in range(0, len(samples) - block + 1, block):
        # Mono as a 1-D array, stereo as (n, 2) rows.
        control.send(samples[at:at + block].reshape(-1) if channels == 1 else samples[at:at + block])
        control.tick()
        frames.append(control.capture(*size))
    saved = control.save_settings()

    raw = tmp_path / "samples.raw"
    raw.write_bytes(samples[:len(frames) * block].tobytes())
    settings = [f"{info.name}={native_value(info.name, look[info.python_name])}"
                for info in spectrel2.PROPERTIES.values() if info.python_name in look]
    # The type last, as Control() sets it.
    settings.sort(key=lambda s: s.startswith("VisType="))
    subprocess.run([reference_frames, raw, str(RATE), str(channels), str(size[0]), str(size[1]),
                    tmp_path / "frames.rgb", tmp_path / "settings.bin", *settings], check=True)
    expected = np.fromfile(tmp_path / "frames.rgb", np.uint8).reshape(-1, size[1], size[0], 3)
    assert len(frames) == len(expected) > 3
    for index, (frame, reference) in enumerate(zip(frames, expected)):
        assert frame.shape == (size[1], size[0], 3) and frame.dtype == np.uint8
        assert np.array_equal(frame, reference), f"frame {index}"
    assert saved == (tmp_path / "settings.bin").read_bytes()


def sample_values(info):
    """Values each property takes: its range's ends and middle, or its enumeration's members."""
    if info.type == "boolean":
        return [False, True]
    if info.enumeration is not None:
        return list(info.enumeration)
    if info.type == "colour":
        return [0x00123456, 0x80000005, info.minimum, info.maximum]
    if info.name == "WindowArraySize":
        return [64, 256, 1024, 4096, 16384]
    return [info.minimum, -7, 0, 55, info.maximum]


WRITABLE = [info for info in spectrel2.PROPERTIES.values() if info.writable and info.type != "font"]


@pytest.mark.parametrize("info", WRITABLE, ids=lambda info: info.python_name)
def test_every_property_round_trips_through_attributes_and_settings(info):
    for value in sample_values(info):
        control = Control(**{info.python_name: value})
        assert getattr(control, info.python_name) == value
        copy = Control()
        copy.load_settings(control.save_settings())
        if info.saved:
            assert getattr(copy, info.python_name) == value
        assert copy.properties().keys() == control.properties().keys()


def test_a_new_control_holds_the_catalogues_defaults():
    control = Control()
    for info in spectrel2.PROPERTIES.values():
        if info.type != "font":
            value = getattr(control, info.python_name)
            assert (value != 0 if info.type == "boolean" else value) == (info.default != 0 if info.type == "boolean"
                                                                       else info.default), info.name


def test_the_scale_font_round_trips_as_a_value():
    font = spectrel2.ScaleFont("DejaVu Sans", 9.75, weight=700, italic=True, strikethrough=True)
    control = Control(scale_font=font)
    assert control.scale_font == font
    copy = Control()
    copy.load_settings(control.save_settings())
    assert copy.scale_font == font
    with pytest.raises(TypeError, match="ScaleFont"):
        control.scale_font = "Arial"


def test_names_come_from_the_automation_names():
    assert spectrel2.python_name("BackColor") == "back_color"
    assert spectrel2.python_name("WindowFFTType") == "window_fft_type"
    assert spectrel2.python_name("GridYMin") == "grid_y_min"
    assert spectrel2.python_name("ScaleXVisible") == "scale_x_visible"
    for info in spectrel2.PROPERTIES.values():
        assert isinstance(getattr(Control, info.python_name), property)


def test_enumerations_are_int_enums_with_the_type_librarys_names():
    assert issubclass(Vis, int) and Vis.vtFFTFire == 3 and Vis(0) is Vis.vtAnalog
    control = Control(vis_type=Vis.vtFFTGlass)
    assert control.vis_type is Vis.vtFFTGlass
    # Any value is stored; one without a member reads back as a plain number.
    control.vis_type = 77
    assert control.vis_type == 77 and not isinstance(control.vis_type, Vis)
    control.vis_type = 1
    assert control.vis_type is Vis.vtFFTLinear


@pytest.mark.parametrize("name, value, error", [
    ("back_color", -1, ValueError),
    ("back_color", 1 << 32, ValueError),
    ("back_color", "red", TypeError),
    ("back_color", 1.5, TypeError),
    ("vis_type", 1 << 31, ValueError),
    ("grid_y_min", None, TypeError),
    ("grid_visible", "no", TypeError),
    ("array_frequency", 48000, AttributeError),
    ("array_channels", 1, AttributeError),
    ("no_such_property", 1, AttributeError),
])
def test_setting_a_property_refuses_what_it_cannot_hold(name, value, error):
    control = Control()
    before = control.properties()
    with pytest.raises(error):
        setattr(control, name, value) if name != "no_such_property" else control.update(**{name: value})
    assert control.properties() == before


def test_the_format_is_read_only_and_follows_set_format():
    control = Control()
    control.set_format(22050, 1)
    assert (control.array_frequency, control.array_channels) == (22050, 1)


def stereo_block(control):
    control.set_format(RATE, 2)
    return signal(1024 / RATE + 0.001, 2)[:1024]


@pytest.mark.parametrize("view", [
    pytest.param(lambda b: np.asfortranarray(b), id="fortran-order"),
    pytest.param(lambda b: np.repeat(b, 3, axis=0)[::3], id="every-third-row"),
    pytest.param(lambda b: np.ascontiguousarray(b[::-1])[::-1], id="reversed"),
    pytest.param(lambda b: b.reshape(-1), id="interleaved-1d"),
    pytest.param(lambda b: b.astype(">i2"), id="big-endian"),
    pytest.param(lambda b: array.array("h", b.reshape(-1).tobytes()), id="array-h"),
    pytest.param(lambda b: memoryview(b.reshape(-1)), id="memoryview"),
])
def test_any_int16_buffer_gives_the_frame_of_a_contiguous_block(view):
    expected, control = Control(vis_type=Vis.vtFFTNormal), Control(vis_type=Vis.vtFFTNormal)
    block = stereo_block(expected)
    stereo_block(control)
    expected.send(block)
    control.send(view(block))
    for c in (expected, control):
        c.tick()
    assert np.array_equal(control.capture(128, 64), expected.capture(128, 64))


@pytest.mark.parametrize("samples", [
    np.zeros(1024, np.float32), np.zeros(1024, np.int32), np.zeros(1024, np.uint16),
    np.zeros(1024, np.int8), b"\0" * 2048, [0] * 1024,
], ids=["float32", "int32", "uint16", "int8", "bytes", "list"])
def test_send_refuses_other_dtypes_saying_what_it_wants(samples):
    control = Control()
    with pytest.raises(TypeError, match="int16"):
        control.send(samples)


@pytest.mark.parametrize("shape", [(1024, 1), (1024, 3), (4, 256, 2)])
def test_send_refuses_shapes_that_are_no_block_of_the_format(shape):
    control = Control()
    control.set_format(RATE, 2)
    with pytest.raises(ValueError):
        control.send(np.zeros(shape, np.int16))


@pytest.mark.parametrize("size", [(0, 10), (10, 0), (-5, 10), (spectrel2.MAX_SIDE + 1, 1),
                                  (8193, 8192), (1 << 40, 1 << 40)])
def test_capture_refuses_sizes_outside_the_limits(size):
    with pytest.raises(ValueError):
        Control().capture(*size)


def test_a_capture_owns_its_pixels_without_a_copy():
    frame = Control().capture(64, 32)
    assert frame.shape == (32, 64, 3) and frame.flags.c_contiguous and frame.base is not None
    frame[0, 0] = 1  # its own, writable memory
    assert frame.strides == (64 * 3, 3, 1)


def test_the_notebook_picture_is_the_captured_frame(tmp_path):
    control = Control(vis_type=Vis.vtFFTFire)
    block = stereo_block(control)
    control.send(block)
    control.tick()
    frame = control.capture(90, 50)
    png = tmp_path / "frame.png"
    png.write_bytes(control._repr_png_())
    assert np.array_equal(read_png(png), frame)


def test_map_pointer_reads_the_last_captures_size():
    control = Control(vis_type=Vis.vtFFTLinear)
    control.set_format(RATE, 2)
    control.capture(400, 200)
    value = control.map_pointer(200, 100)
    assert value == control.map_pointer(200, 100, size=(400, 200))
    assert value != control.map_pointer(200, 100, size=(800, 200))
    assert isinstance(value, spectrel2.PointerValue) and value.x_value > 0
    with pytest.raises(ValueError):
        control.map_pointer(1, 1, size=(0, 0))


def test_settings_load_from_bytes_buffers_and_files(tmp_path):
    control = Control(vis_type=Vis.vtFFTGlass, back_color=0x00112233)
    data = control.save_settings()
    bare = tmp_path / "look.bin"
    bare.write_bytes(data)
    compound = tmp_path / "look.ole"
    control.save_settings(compound)
    for source in (data, bytearray(data), memoryview(data), np.frombuffer(data, np.uint8), bare, str(compound)):
        copy = Control()
        copy.load_settings(source)
        assert copy.properties() == control.properties()
        assert not copy.dirty


@pytest.mark.parametrize("corrupt, error", [
    (lambda data: data[:len(data) // 2], spectrel2.SettingsUnreadableError),
    (lambda data: b"", spectrel2.SettingsUnreadableError),
    (lambda data: b"\xff" * len(data), spectrel2.SettingsInvalidError),
])
def test_a_failed_load_raises_its_status(corrupt, error):
    data = Control(vis_type=Vis.vtFFTFire).save_settings()
    with pytest.raises(error) as raised:
        Control().load_settings(corrupt(data))
    assert isinstance(raised.value, spectrel2.SettingsError)
    assert raised.value.status is spectrel2.SettingsStatus[error.status.name]


def test_file_errors_raise_their_status_and_leave_files_alone(tmp_path):
    with pytest.raises(spectrel2.SettingsUnreadableError):
        Control().load_settings(tmp_path / "missing.ole")
    other = tmp_path / "notes.txt"
    other.write_text("not settings")
    with pytest.raises(spectrel2.SettingsNotCompoundError):
        Control().save_settings(other)
    assert other.read_text() == "not settings"
    with pytest.raises(spectrel2.SettingsUnwritableError):
        Control().save_settings(tmp_path / "no" / "such" / "folder.ole")


def test_one_control_used_by_several_threads_stays_whole():
    control = Control(vis_type=Vis.vtFFTNormal)
    block = stereo_block(control)
    errors = []

    def work():
        try:
            for _ in range(50):
                control.send(block)
                control.tick()
                assert control.capture(100, 60).shape == (60, 100, 3)
                control.back_color = 0x00FF0000
        except Exception as error:  # pragma: no cover - what the test looks for
            errors.append(error)
    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
