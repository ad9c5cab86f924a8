"""The Spectrel2 audio visualisation control for Python.

``Control`` is the control itself: declare the format, ``send`` blocks of
int16 samples, ``tick`` every 30 ms of stream time and ``capture`` frames as
numpy arrays. Its properties are attributes named after the automation
names (``BackColor`` is ``back_color``), made from the control's own
property catalogue. ``render`` and ``frames`` run the render command's
pipeline over an audio file in this process; ``spectrel2.batch`` spreads
many files over a Dask cluster.
"""

from __future__ import annotations

import dataclasses
import enum
import os
import re
import tempfile
from typing import Callable, Iterator, NamedTuple, Optional, Tuple

import numpy as np

from . import _native

__all__ = [
    "Control", "ScaleFont", "PointerValue", "SettingsStatus", "SettingsError", "RenderError",
    "render", "frames", "keep_frame_memory", "python_name", "PROPERTIES", "ENUMERATIONS",
]

TICK_SECONDS = _native.TICK_MS / 1000
MAX_SIDE = _native.MAX_SIDE
MAX_PIXELS = _native.MAX_PIXELS
# A capture's size when none was asked for yet (the notebook's view).
DEFAULT_SIZE = (480, 240)

RenderError = _native.RenderError
keep_frame_memory = _native.keep_frame_memory


def python_name(automation_name: str) -> str:
    """The attribute name of a property: BackColor -> back_color, WindowFFTType -> window_fft_type."""
    words = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", automation_name)
    return re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", words).lower()


# The enumerations, under the names the type library gives them and their members.
ENUMERATIONS = {name: enum.IntEnum(name, members) for name, members in _native.enumerations()}
globals().update(ENUMERATIONS)
__all__ += list(ENUMERATIONS)


@dataclasses.dataclass(frozen=True)
class PropertyInfo:
    """One row of the property catalogue."""
    name: str                # the automation name, "BackColor"
    python_name: str         # the attribute, "back_color"
    type: str                # colour, enumeration, integer, boolean or font
    enumeration: Optional[type]
    writable: bool
    saved: bool
    default: int
    minimum: int
    maximum: int


PROPERTIES = {
    row["name"]: PropertyInfo(
        name=row["name"], python_name=python_name(row["name"]), type=row["type"],
        enumeration=ENUMERATIONS.get(row["enumeration"]), writable=row["writable"], saved=row["saved"],
        default=row["default"], minimum=row["minimum"], maximum=row["maximum"])
    for row in _native.properties()
}

SettingsStatus = enum.IntEnum("SettingsStatus", _native.settings_statuses())


class SettingsError(Exception):
    """Saving or loading settings failed; ``status`` says how."""
    status: SettingsStatus


_MESSAGES = {
    "Unreadable": "the settings cannot be read, or end within the set",
    "Invalid": "the settings hold a later version, a malformed record or a value that does not apply",
    "Unwritable": "the settings cannot be written",
    "Unsavable": "a property has no saved form",
    "NotCompound": "the file exists and is no compound file: left alone",
    "Unavailable": "this build has no compound files",
    "OutOfMemory": "out of memory",
}


def _settings_error_class(status: SettingsStatus) -> type:
    bases = (SettingsError, MemoryError) if status.name == "OutOfMemory" else (SettingsError,)
    return type(f"Settings{status.name}Error", bases,
                {"status": status, "__doc__": _MESSAGES[status.name], "__module__": __name__})


# One subclass of SettingsError for each failing status: SettingsUnreadableError, ...
SETTINGS_ERRORS = {status: _settings_error_class(status) for status in SettingsStatus if status.name != "Ok"}
for _error in SETTINGS_ERRORS.values():
    globals()[_error.__name__] = _error
    __all__.append(_error.__name__)


def _check_settings(status: int, what: str) -> None:
    if status != SettingsStatus.Ok:
        error = SETTINGS_ERRORS[SettingsStatus(status)]
        raise error(f"{what}: {_MESSAGES[error.status.name]}")


@dataclasses.dataclass(frozen=True)
class ScaleFont:
    """The scale font: face name, size in points, weight and style."""
    face: str = ""
    size: float = 0.0         # points, kept to 1/10000
    weight: int = 400
    charset: int = 0
    italic: bool = False
    underline: bool = False
    strikethrough: bool = False

    _SIZE_UNITS = 10000  # the control keeps sizes in 1/10000 point

    def _native(self) -> tuple:
        return (self.face, round(self.size * self._SIZE_UNITS), self.weight, self.charset,
                bool(self.italic), bool(self.underline), bool(self.strikethrough))

    @classmethod
    def _from_native(cls, values: tuple) -> "ScaleFont":
        face, size, weight, charset, italic, underline, strikethrough = values
        return cls(face, size / cls._SIZE_UNITS, weight, charset, italic, underline, strikethrough)


class PointerValue(NamedTuple):
    """The signal under a pointer: Hz and dB in the spectrum types, sample index and dB in the oscilloscope."""
    x_value: int
    y_value: int


def _check_size(width: int, height: int) -> Tuple[int, int]:
    width, height = int(width), int(height)
    if not (0 < width <= MAX_SIDE and 0 < height <= MAX_SIDE and width * height <= MAX_PIXELS):
        raise ValueError(f"a frame of {width}x{height}: each side 1 to {MAX_SIDE} pixels and "
                         f"{MAX_PIXELS} pixels in all")
    return width, height


def _property_value(info: PropertyInfo, value: int):
    if info.type == "boolean":
        return value != 0
    if info.enumeration is not None:
        try:
            return info.enumeration(value)
        except ValueError:
            return value  # any value is stored; the members name those with a meaning
    return value


def _native_value(info: PropertyInfo, value) -> int:
    if info.type == "boolean":
        if not isinstance(value, (bool, int, np.bool_, np.integer)):
            raise TypeError(f"{info.python_name} takes a bool, not {type(value).__name__}")
        # An automation boolean: -1 on, 0 off.
        return -1 if value else 0
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{info.python_name} takes an integer, not {type(value).__name__}")
    value = int(value)
    if not info.minimum <= value <= info.maximum:
        raise ValueError(f"{info.python_name} takes {info.minimum}..{info.maximum}, not {value}")
    return value


def _make_property(info: PropertyInfo) -> property:
    if info.type == "font":
        def get_font(self):
            return ScaleFont._from_native(self._control.scale_font())

        def set_font(self, font: ScaleFont):
            if not isinstance(font, ScaleFont):
                raise TypeError(f"{info.python_name} takes a spectrel2.ScaleFont, not {type(font).__name__}")
            self._control.set_scale_font(font._native())
        return property(get_font, set_font, doc="The scale font (a ScaleFont).")

    def get(self):
        return _property_value(info, self._control.property(info.name))

    def set(self, value):
        if not self._control.set_property(info.name, _native_value(info, value)):
            raise ValueError(f"{info.python_name} refused {value!r}")
    kind = info.enumeration.__name__ if info.enumeration else info.type
    return property(get, set if info.writable else None, doc=f"{info.name} ({kind}).")


class Control:
    """The control, with every property at its default, as a new property set.

    Keyword arguments set properties by their Python names:
    ``Control(vis_type=spectrel2.VisTypeConstants.vtFFTFire)``.
    """

    def __init__(self, **properties):
        self._control = _native.NativeControl()
        self._control.new_settings()
        self._size: Optional[Tuple[int, int]] = None
        self.update(**properties)

    def update(self, **properties) -> None:
        """Sets properties by their Python names; the visualisation type last, as the render command does."""
        by_name = {info.python_name: info for info in PROPERTIES.values()}
        unknown = sorted(set(properties) - set(by_name))
        if unknown:
            raise AttributeError(f"no such property: {', '.join(unknown)}")
        for name in sorted(properties, key=lambda n: n == "vis_type"):
            setattr(self, name, properties[name])

    def properties(self) -> dict:
        """Every property by its Python name."""
        return {info.python_name: getattr(self, info.python_name) for info in PROPERTIES.values()}

    def set_format(self, rate: int, channels: int) -> None:
        """Sample rate in Hz and channels (1 mono, 2 stereo) of the blocks that follow."""
        self._control.set_format(rate, channels)

    def send(self, samples) -> None:
        """One block of int16 samples: a 1-D array (mono, or interleaved stereo) or (n, channels)."""
        array = np.asarray(samples)
        if array.dtype.kind != "i" or array.dtype.itemsize != 2:
            raise TypeError(f"send() takes int16 samples (numpy.int16, array('h')), not {array.dtype}")
        if array.ndim == 2 and array.shape[1] != self.array_channels:
            raise ValueError(f"a block of shape {array.shape} for a control of {self.array_channels} channel(s)")
        if array.ndim > 2:
            raise ValueError(f"a block is 1-D or (frames, channels), not of shape {array.shape}")
        self._control.send(np.ascontiguousarray(array, dtype=np.int16).reshape(-1))

    def tick(self) -> None:
        """One refresh tick: call it every 30 ms of stream time."""
        self._control.tick()

    @property
    def animation_pending(self) -> bool:
        return self._control.animation_pending()

    def capture(self, width: int, height: int) -> np.ndarray:
        """The current frame as a (height, width, 3) uint8 array."""
        width, height = _check_size(width, height)
        frame = self._control.capture(width, height)
        self._size = (width, height)
        return frame

    def map_pointer(self, x: int, y: int, size: Optional[Tuple[int, int]] = None) -> Optional[PointerValue]:
        """The signal under pixel (x, y) of a frame of ``size`` (default: the last capture's)."""
        width, height = _check_size(*(size or self._size or DEFAULT_SIZE))
        value = self._control.map_pointer(width, height, int(x), int(y))
        return PointerValue(*value) if value is not None else None

    def new_settings(self) -> None:
        self._control.new_settings()

    @property
    def dirty(self) -> bool:
        return self._control.is_dirty()

    def save_settings(self, path: Optional[os.PathLike] = None, *, clear_dirty: bool = True) -> Optional[bytes]:
        """The saved property set as bytes; or, given a path, into that compound file."""
        if path is not None:
            _check_settings(self._control.save_settings_file(os.fspath(path), clear_dirty), f"settings {path}")
            return None
        status, data = self._control.save_settings(clear_dirty)
        _check_settings(status, "settings")
        return data

    def load_settings(self, source) -> None:
        """Loads saved settings from bytes (or any byte buffer), or from a file (compound or bare)."""
        if isinstance(source, (str, os.PathLike)):
            _check_settings(self._control.load_settings_file(os.fspath(source)), f"settings {source}")
        else:
            _check_settings(self._control.load_settings(memoryview(source).cast("B")), "settings")

    def _repr_png_(self) -> bytes:
        return _native.png(self.capture(*(self._size or DEFAULT_SIZE)))

    def __repr__(self) -> str:
        return f"<spectrel2.Control vis_type={self.vis_type!r}>"


for _info in PROPERTIES.values():
    setattr(Control, _info.python_name, _make_property(_info))


def _job(input, folder, size, control, duration, max_frames, look):
    """A render's job, its look in a settings file in ``folder``: ``control``'s, then ``look`` over it."""
    width, height = _check_size(*size)
    source = Control()
    if control is not None:
        source.load_settings(control.save_settings(clear_dirty=False))
    source.update(**look)
    path = os.path.join(folder, "look.settings")
    with open(path, "wb") as file:
        file.write(source.save_settings())
    return _native.Job(os.fspath(input), path, width, height, source.vis_type, duration, max_frames)


def render(input, *, video=None, apng=None, frames_dir=None, size=(800, 400), fps: Optional[float] = None,
           duration: Optional[float] = None, max_frames: Optional[int] = None, jobs: int = 0,
           control: Optional[Control] = None, progress: Optional[Callable[[int, int, int], None]] = None,
           **look) -> dict:
    """Renders an audio file as the render command does: a video with the sound, an animated PNG
    and/or a folder of PNG frames. The look is ``control``'s settings and the properties given by
    their Python names. ``progress(ticks_done, ticks, frames)`` is called as the render goes
    (``ticks`` as the input announces its length, 0 where it does not); an exception it raises
    stops the render. Returns frames, ticks, animation_frames and seconds."""
    if video is None and apng is None and frames_dir is None:
        raise ValueError("render() needs video=, apng= or frames_dir=")
    with tempfile.TemporaryDirectory(prefix="spectrel2-") as folder:
        job = _job(input, folder, size, control, duration, max_frames, look)
        return _native.render(job, os.fspath(frames_dir or ""), os.fspath(apng or ""), os.fspath(video or ""),
                              fps, jobs, progress)


def frames(input, *, size=(800, 400), duration: Optional[float] = None, max_frames: Optional[int] = None,
           control: Optional[Control] = None, **look) -> Iterator[Tuple[float, np.ndarray]]:
    """The frames the render command would write for an audio file, one per 30 ms tick, as
    ``(seconds, (height, width, 3) uint8 array)``. The iterator's len() is their number as the
    file announces it (0 when it does not, as a pipe's stream); the frames end where the audio does,
    and damage midway raises RenderError."""
    with tempfile.TemporaryDirectory(prefix="spectrel2-") as folder:
        native = _native.FrameIterator(_job(input, folder, size, control, duration, max_frames, look))
    return _Frames(native)


class _Frames:
    def __init__(self, native):
        self._native = native

    def __len__(self) -> int:
        return len(self._native)

    def __iter__(self):
        return self

    def __next__(self) -> Tuple[float, np.ndarray]:
        at_ms, frame = next(self._native)
        return at_ms / 1000, frame
