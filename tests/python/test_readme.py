"""The README's Python example runs as written, on the sample document."""

import re
import shutil
import subprocess
import sys

from conftest import SOURCE_DIR


def readme_block(section, language):
    readme = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")
    body = re.search(rf"^## {re.escape(section)}\n(.*?)(?=^## |\Z)", readme, re.M | re.S).group(1)
    return re.search(rf"^```{language}\n(.*?)^```", body, re.M | re.S).group(1)


def test_use_from_python(tmp_path, sample):
    shutil.copy(sample, tmp_path / "report.docx")
    done = subprocess.run([sys.executable, "-c", readme_block("Use from Python", "python")],
                          cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines(), "the sample has headings"
    for line in done.stdout.splitlines():
        level, _, text = line.partition(" ")
        assert 1 <= int(level) <= 9 and text


def test_markdown_python_example(tmp_path, sample):
    shutil.copy(sample, tmp_path / "report.docx")
    done = subprocess.run([sys.executable, "-c", readme_block("Markdown", "python")],
                          cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip(), "the sample's Markdown has a first line"
