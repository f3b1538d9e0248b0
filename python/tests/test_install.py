"""pip install --no-build-isolation . from a copy of the source tree, offline,
gives a module that computes the same bits as the one CMake built."""

import os
import shutil
import subprocess
import sys
import time

import numpy as np
import pytest

import kinsim

from conftest import SOURCE_DIR

pytest.importorskip("setuptools")
pytest.importorskip("pybind11")

# What setup.py compiles and reads; nothing else of the tree is copied.
PARTS = ["setup.py", "setup.cfg", "pyproject.toml", "CMakeLists.txt", "python", "ensemble", "mech", "combustion", "ode", "cli"]

PROBE = """
import sys, kinsim
r = kinsim.solve(lambda t, y: [-0.04 * y[0] + 1e4 * y[1] * y[2],
                               0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2,
                               3e7 * y[1] ** 2],
                 (0.0, 40.0), [1.0, 0.0, 0.0], t_eval=[0.4, 4.0, 40.0], rtol=1e-8, atol=1e-12)
sys.stdout.write(kinsim.__file__ + "\\n" + r.y.tobytes().hex())
"""


def robertson(t, y):
    return [-0.04 * y[0] + 1e4 * y[1] * y[2], 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2, 3e7 * y[1] ** 2]


def test_pip_install_from_the_source_tree(tmp_path, capsys):
    tree = tmp_path / "src"
    tree.mkdir()
    for part in PARTS:
        source = SOURCE_DIR / part
        if source.is_dir():
            shutil.copytree(source, tree / part, ignore=shutil.ignore_patterns("__pycache__", "tests"))
        elif source.exists():
            shutil.copy2(source, tree / part)
    target = tmp_path / "site"
    # -O0 compiles in a third of the time, and must give the same bits anyway
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", CFLAGS="-O0 -g0")
    env.pop("PYTHONPATH", None)
    # pip says nothing while it compiles the extension (half a minute or
    # more): a line before and after, past pytest's capture, says what runs.
    with capsys.disabled():
        print(f"\npip install --no-build-isolation . (compiles the extension) into {target} ...", flush=True)
    started = time.monotonic()
    done = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                           "--target", str(target), "."], cwd=tree, env=env, capture_output=True, text=True,
                          timeout=600)
    with capsys.disabled():
        print(f"pip install: status {done.returncode} after {time.monotonic() - started:.0f} s", flush=True)
    assert done.returncode == 0, done.stdout + done.stderr
    assert (target / "kinsim" / "__init__.py").exists()

    probe = subprocess.run([sys.executable, "-c", PROBE], cwd=tmp_path, env=dict(env, PYTHONPATH=str(target)),
                           capture_output=True, text=True, timeout=60)
    assert probe.returncode == 0, probe.stderr
    where, bits = probe.stdout.split("\n")
    assert where.startswith(str(target))
    here = kinsim.solve(robertson, (0.0, 40.0), [1.0, 0.0, 0.0], t_eval=[0.4, 4.0, 40.0], rtol=1e-8, atol=1e-12)
    assert bits == here.y.tobytes().hex()
    assert np.isfinite(here.y).all()
