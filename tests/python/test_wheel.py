"""The offline wheel: scripts/build-wheel makes it, pip installs it without
an index, and the installed module gives the program's bytes."""

import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR, run_program


def test_wheel_installs_offline_and_works(tmp_path, program, sample):
    build = os.environ.get("BRINDLECUT_BUILD_DIR")
    if not build:
        pytest.skip("BRINDLECUT_BUILD_DIR is not set")
    if subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True).returncode:
        pytest.skip("pip is missing (Debian package python3-pip)")
    made = subprocess.run([sys.executable, str(SOURCE_DIR / "scripts" / "build-wheel"), build,
                           str(tmp_path / "dist")], capture_output=True, text=True, check=True)
    wheel = made.stdout.strip()
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-index", "--no-deps",
                    "--disable-pip-version-check", "--target", str(target), wheel],
                   capture_output=True, check=True)
    code = "import sys, brindlecut; sys.stdout.buffer.write(brindlecut.extract_json(sys.argv[1]))"
    done = subprocess.run([sys.executable, "-c", code, str(sample)], capture_output=True,
                          env=dict(os.environ, PYTHONPATH=str(target)), cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout + b"\n" == run_program(program, sample)[1]
