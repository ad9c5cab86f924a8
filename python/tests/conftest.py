"""Fixtures of the Python tests: generated audio, the native programs that the
frames and settings are compared with, and a PNG reader for their files."""

import os
import shutil
import struct
import subprocess
import wave
import zlib

import numpy as np
import pytest

RATE = 44100


def signal(seconds, channels=2, rate=RATE, seed=1):
    """A sweep and noise bursts, int16, (frames, channels)."""
    t = np.arange(int(seconds * rate)) / rate
    sweep = np.sin(2 * np.pi * (200 + 3000 * t) * t)
    noise = np.random.default_rng(seed).uniform(-1, 1, t.size) * (np.sin(2 * np.pi * 2 * t) > 0.6)
    left = 0.6 * sweep + 0.3 * noise
    right = 0.4 * np.sin(2 * np.pi * 440 * t) + 0.2 * noise
    pair = np.stack([left, right], axis=1)[:, :channels]
    return (pair * 32000).astype(np.int16)


def write_wav(path, samples, rate=RATE):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(samples.shape[1])
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(np.ascontiguousarray(samples).tobytes())
    return path


def write_flac(path, samples, rate=RATE):
    wav = write_wav(str(path) + ".wav", samples, rate)
    subprocess.run(["flac", "--silent", "--force", "-o", str(path), str(wav)], check=True)
    os.remove(wav)
    return path


def read_png(path):
    """An 8-bit RGB PNG (as the render command writes them) as a (height, width, 3) array."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
            assert (depth, colour) == (8, 2)
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    raw = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(height, 1 + width * 3)
    rows = np.zeros((height, width, 3), np.int32)
    previous = np.zeros((width, 3), np.int32)
    for y in range(height):
        kind, line = raw[y, 0], raw[y, 1:].astype(np.int32).reshape(width, 3)
        if kind in (0, 2):
            out = (line + (previous if kind == 2 else 0)) & 0xFF
        else:
            out = np.zeros((width, 3), np.int32)
            for x in range(width):
                a = out[x - 1] if x else 0
                b = previous[x]
                c = previous[x - 1] if x else 0
                if kind == 1:
                    predictor = a
                elif kind == 3:
                    predictor = (a + b) // 2
                else:
                    p = a + b - c
                    pa, pb, pc = np.abs(p - a), np.abs(p - b), np.abs(p - c)
                    predictor = np.where((pa <= pb) & (pa <= pc), a, np.where(pb <= pc, b, c))
                out[x] = (line[x] + predictor) & 0xFF
        rows[y] = previous = out
    return rows.astype(np.uint8)


@pytest.fixture(scope="session")
def command():
    """The render command."""
    return os.environ.get("SPECTREL2_COMMAND") or shutil.which("spectrel2") or pytest.skip("no render command")


@pytest.fixture(scope="session")
def reference_frames():
    """The native program that drives a control as the Python loop does."""
    return os.environ.get("SPECTREL2_REFERENCE_FRAMES") or pytest.skip("no reference_frames program")
