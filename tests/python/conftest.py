"""Fixtures of the Python module's tests: the built program for comparison,
and small documents written with the ecosystem tests' helpers."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("BRINDLECUT_SOURCE_DIR", Path(__file__).resolve().parents[2]))
sys.path.insert(0, str(SOURCE_DIR / "tests" / "ecosystem"))

import support  # noqa: E402


@pytest.fixture(scope="session")
def program():
    binary = os.environ.get("BRINDLECUT_BINARY")
    if not binary:
        pytest.skip("BRINDLECUT_BINARY is not set")
    return binary


@pytest.fixture(scope="session")
def sample():
    return SOURCE_DIR / "samples" / "sample.docx"


def run_program(program, *args):
    """(status, stdout bytes, stderr text) of the built brindlecut."""
    done = subprocess.run([program, *map(str, args)], capture_output=True)
    return done.returncode, done.stdout, done.stderr.decode()


@pytest.fixture
def big_picture_docx(tmp_path):
    """A document whose only picture is 300 bytes."""
    path = tmp_path / "picture.docx"
    support.write_docx(path, support.para(support.picture("rId1")),
                       rels=[("rId1", "image", "media/p.png")],
                       parts={"word/media/p.png": b"\x89PNG\r\n\x1a\n" + b"x" * 292})
    return path
