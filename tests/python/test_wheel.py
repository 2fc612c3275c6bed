"""The ways a Python user installs the module, each into a place of its own
and imported from there: the offline wheel that scripts/build-wheel makes,
and `pip install .` from the source checkout, which builds the native part
with CMake (setup.py). Each installed module gives the program's bytes."""

import os
import re
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR, run_program

EXTRACT = "import sys, brindlecut; sys.stdout.buffer.write(brindlecut.extract_json(sys.argv[1]))"


@pytest.fixture
def build_dir():
    build = os.environ.get("BRINDLECUT_BUILD_DIR")
    if not build:
        pytest.skip("BRINDLECUT_BUILD_DIR is not set")
    return build


def require_pip(python):
    if subprocess.run([python, "-m", "pip", "--version"], capture_output=True).returncode:
        pytest.skip("pip is missing (Debian package python3-pip)")


def test_wheel_installs_offline_and_works(tmp_path, program, sample, build_dir):
    require_pip(sys.executable)
    made = subprocess.run([sys.executable, str(SOURCE_DIR / "scripts" / "build-wheel"), build_dir,
                           str(tmp_path / "dist")], capture_output=True, text=True, check=True)
    wheel = made.stdout.strip()
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-index", "--no-deps",
                    "--disable-pip-version-check", "--target", str(target), wheel],
                   capture_output=True, check=True)
    done = subprocess.run([sys.executable, "-c", EXTRACT, str(sample)], capture_output=True,
                          env=dict(os.environ, PYTHONPATH=str(target)), cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout + b"\n" == run_program(program, sample)[1]


def test_pip_installs_from_source_into_a_venv(tmp_path, program, sample, build_dir):
    """Offline, as the build requirements come from Debian (setuptools,
    wheel) through --system-site-packages. The CMake build is kept in the
    test build folder, so only the first run compiles."""
    venv = tmp_path / "venv"
    made = subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)],
                          capture_output=True, text=True)
    if made.returncode:
        pytest.skip(f"no virtual environment (Debian package python3-venv): {made.stderr.strip()}")
    python = str(venv / "bin" / "python")
    require_pip(python)
    if subprocess.run([python, "-c", "import setuptools, wheel"], capture_output=True).returncode:
        pytest.skip("setuptools or wheel is missing (Debian packages python3-setuptools, python3-wheel)")

    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["BRINDLECUT_PIP_BUILD_DIR"] = os.path.join(build_dir, "pip-build")
    # The folder's compiler launcher and warning flags, so that a launcher
    # such as ccache finds the objects of the builds before.
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        cache = f.read()
    args = [f"-D{name}={value}" for name in ("CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER",
                                              "BRINDLECUT_WERROR")
            for value in re.findall(rf"^{name}:\w+=(.+)$", cache, re.M)]
    if args:
        env["CMAKE_ARGS"] = " ".join(args)
    installed = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
                                "--disable-pip-version-check", str(SOURCE_DIR)],
                               capture_output=True, text=True, env=env, cwd=tmp_path)
    assert installed.returncode == 0, installed.stdout[-3000:] + installed.stderr[-3000:]
    assert not (SOURCE_DIR / "python" / "brindlecut.egg-info").exists(), "the build wrote into the checkout"

    where = subprocess.run([python, "-c", "import brindlecut; print(brindlecut.__file__, brindlecut.__version__)"],
                           capture_output=True, text=True, env=env, cwd=tmp_path)
    path, version = where.stdout.split()
    assert path.startswith(str(venv)), where
    assert version == run_program(program, "--version")[1].decode().split()[-1]
    done = subprocess.run([python, "-c", EXTRACT, str(sample)], capture_output=True, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout + b"\n" == run_program(program, sample)[1]
