"""The examples of docs/python.md and docs/ensembles.md run as shown: every
Python block runs as a script in a scratch directory beside a copy of
examples/mechanisms, and prints what the text block after it shows; the
plot it draws is a real PNG; the kinsim sweep command line runs too."""

import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

import kinsim

import conftest
from conftest import SOURCE_DIR

# Where this kinsim was imported from, for the examples' own interpreters.
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(kinsim.__file__)))
BLOCK = re.compile(r"```(\w+)\n(.*?)```", re.S)


def blocks(doc):
    """(language, code, expected output or None) for each fenced block, the
    expected output being a text block that follows a line 'prints'."""
    text = (SOURCE_DIR / "docs" / doc).read_text()
    found = [(m.group(1), m.group(2), m.start(), m.end()) for m in BLOCK.finditer(text)]
    out = []
    for i, (lang, code, _, end) in enumerate(found):
        expected = None
        if i + 1 < len(found) and found[i + 1][0] == "text":
            between = text[end:found[i + 1][2]]
            if between.strip().startswith("prints"):
                expected = found[i + 1][1]
        if lang in ("python", "sh"):
            out.append((lang, code, expected))
    return out


@pytest.fixture
def scratch(tmp_path):
    shutil.copytree(SOURCE_DIR / "examples" / "mechanisms", tmp_path / "examples" / "mechanisms")
    return tmp_path


def run_python(code, cwd, timeout=240):
    script = cwd / "example.py"
    script.write_text(code)
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, str(script)], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=timeout)
    assert done.returncode == 0, done.stderr
    return done.stdout


def check_png(path, min_width=200, min_height=150):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG signature"
    length, kind = struct.unpack(">I4s", data[8:16])
    assert kind == b"IHDR" and length == 13
    width, height = struct.unpack(">II", data[16:24])
    assert width >= min_width and height >= min_height
    assert struct.unpack(">I", data[29:33])[0] == zlib.crc32(data[12:29]), "IHDR checksum"
    assert b"IEND" in data[-12:]
    image = pytest.importorskip("matplotlib.image").imread(str(path))
    assert image.shape[:2] == (height, width)
    # a drawing, not a blank page: many distinct colours, ink and paper
    pixels = image[:, :, :3].reshape(-1, 3)
    assert len(np.unique(pixels, axis=0)) > 20
    assert pixels.min() < 0.3 and pixels.max() > 0.9


def test_python_md_examples_run_as_shown(scratch):
    examples = [b for b in blocks("python.md") if b[0] == "python"]
    assert len(examples) >= 2
    for _, code, expected in examples:
        out = run_python(code, scratch)
        if expected is not None:
            assert out == expected


def test_python_md_chemists_day_draws_its_figures(scratch):
    # the KPP file, its ppb plot, its ozone budget and isopleth: the figures
    # the page shows are the ones its code draws
    pytest.importorskip("matplotlib")
    day = [b for b in blocks("python.md") if b[0] == "python" and "smog" in b[1]]
    assert len(day) == 4
    outs = []
    for _, code, expected in day:
        outs.append(run_python(code, scratch))
        if expected is not None:
            assert outs[-1] == expected
    out = outs[2]
    for name in ("smog_ppb.png", "smog_o3_budget.png", "smog_isopleth.png"):
        check_png(scratch / name)
        check_png(SOURCE_DIR / "docs" / name)
    # the budget closes: its net over the day is the ozone's own rise
    net, rose = re.search(r"net ([+-][\d.]+) ppb; O3 rose ([+-][\d.]+) ppb", out).groups()
    assert net == rose


def test_ensembles_md_sweep_example_draws_a_real_picture(scratch):
    pytest.importorskip("matplotlib")
    pytest.importorskip("h5py")
    lang, code, expected = blocks("ensembles.md")[0]
    assert lang == "python" and "np.linspace(250.0, 320.0, 100)" in code
    assert run_python(code, scratch) == expected
    check_png(scratch / "no_no2_o3_temperature.png")
    assert (scratch / "no_no2_o3_temperature.h5").stat().st_size > 0
    lines = (scratch / "no_no2_o3_temperature.csv").read_text().splitlines()
    assert len(lines) == 3 + 1 + 100 * 5
    # the picture the page shows is one too
    check_png(SOURCE_DIR / "docs" / "no_no2_o3_temperature.png")


def test_ensembles_md_cluster_example_runs_as_shown(scratch):
    pytest.importorskip("distributed")
    cluster = [b for b in blocks("ensembles.md") if b[0] == "python" and "LocalCluster" in b[1]]
    assert len(cluster) == 1
    _, code, expected = cluster[0]
    assert run_python(code, scratch) == expected


def test_ensembles_md_sweep_command_runs(scratch):
    program = conftest.program("kinsim", "sweep")
    if program is None:
        pytest.skip("the kinsim program has no sweep command")
    commands = [b[1] for b in blocks("ensembles.md") if b[0] == "sh" and b[1].startswith("kinsim sweep")]
    assert len(commands) == 1
    argv = shlex.split(commands[0].replace("\\\n", " "))
    done = subprocess.run([str(program), *argv[1:]], cwd=scratch, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = (scratch / "sweep.csv").read_text().splitlines()
    body = [l for l in lines if not l.startswith("#")]
    assert body[0].startswith("case,TEMP,status,message,time,")
    assert len(body) == 1 + 100 * 5
