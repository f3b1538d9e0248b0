"""Builds the extension kinsim._kinsim from the C++ sources of this tree
(the Python bindings, the ensembles, the mechanism reader and the solver)
and installs it with the package python/kinsim. Compiled with the same
floating-point rules as the CMake build, so results are the same bits."""

import glob
import os
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(kinsim VERSION ([0-9.]+)", f.read()).group(1)


def sources():
    patterns = ["python/src/*.cpp", "ensemble/*.cpp", "mech/*/src/*.cpp", "ode/solver/*.cpp", "ode/linalg/*.cpp"]
    return sorted(path for pattern in patterns for path in glob.glob(pattern, root_dir=HERE))


ParallelCompile("KINSIM_BUILD_JOBS", default=min(8, os.cpu_count() or 2)).install()

extension = Pybind11Extension(
    "kinsim._kinsim",
    sources(),
    # The mechanism library's layers: each one's public headers and, since
    # the module is one extension built from all of them, its private ones.
    include_dirs=[".", "python/src"]
    + sorted(glob.glob("mech/*/include", root_dir=HERE))
    + sorted(glob.glob("mech/*/src", root_dir=HERE)),
    cxx_std=20,
    define_macros=[("KINSIM_VERSION", f'"{version()}"')],
    extra_compile_args=["-ffp-contract=off", "-fno-fast-math"],
)

setup(
    name="kinsim",
    version=version(),
    description="Stiff chemical kinetics: mechanisms, ensembles on threads and on dask clusters",
    packages=["kinsim"],
    package_dir={"": "python"},
    ext_modules=[extension],
    cmdclass={"build_ext": build_ext},
    python_requires=">=3.9",
    zip_safe=False,
)
