"""The installed package: `cmake --install` puts the module and its Python
files where the interpreter finds them under the prefix, and it imports from
there without the build tree."""

import os
import subprocess
import sys

import pytest


def test_the_installed_package_imports_from_the_prefix(tmp_path):
    build, cmake = os.environ.get("SPECTREL2_BUILD_DIR"), os.environ.get("SPECTREL2_CMAKE")
    if not build or not cmake:
        pytest.skip("no build folder to install from")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True, capture_output=True)
    site = prefix / os.environ["SPECTREL2_PYTHON_INSTALL_DIR"]
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    out = subprocess.run([sys.executable, "-c", "import spectrel2, spectrel2.batch; print(spectrel2.__file__); "
                          "print(spectrel2.Control(vis_type=spectrel2.VisTypeConstants.vtFFTFire).capture(8, 8).shape)"],
                         env=env, cwd=tmp_path, check=True, capture_output=True, text=True).stdout.split("\n")
    assert out[0] == str(site / "spectrel2" / "__init__.py")
    assert out[1] == "(8, 8, 3)"
