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


# The command line's file writers, which EnsembleResult.save writes through;
# HDF5 and netCDF where Debian's headers are (else those formats say so).
WRITERS = ["output_file", "output_formats", "csv_writer", "held_run", "table", "sweep_table"]
HDF5 = "/usr/include/hdf5/serial"
HAVE_HDF5 = os.path.exists(os.path.join(HDF5, "hdf5.h"))
HAVE_NETCDF = os.path.exists("/usr/include/netcdf.h")


def sources():
    patterns = ["python/src/*.cpp", "ensemble/*.cpp", "mech/*/src/*.cpp", "combustion/*/src/*.cpp", "ode/solver/*.cpp", "ode/linalg/*.cpp"]
    writers = WRITERS + ["hdf5_file" if HAVE_HDF5 else "no_hdf5", "netcdf_file" if HAVE_NETCDF else "no_netcdf"]
    found = [path for pattern in patterns for path in glob.glob(pattern, root_dir=HERE)]
    return sorted(found + [f"cli/src/{name}.cpp" for name in writers])


ParallelCompile("KINSIM_BUILD_JOBS", default=min(8, os.cpu_count() or 2)).install()

extension = Pybind11Extension(
    "kinsim._kinsim",
    sources(),
    # The mechanism library's layers: each one's public headers and, since
    # the module is one extension built from all of them, its private ones.
    include_dirs=[".", "python/src", "cli/include", "cli/src"]
    + sorted(glob.glob("mech/*/include", root_dir=HERE))
    + sorted(glob.glob("mech/*/src", root_dir=HERE))
    + sorted(glob.glob("combustion/*/include", root_dir=HERE))
    + sorted(glob.glob("combustion/*/src", root_dir=HERE))
    + ([HDF5] if HAVE_HDF5 else []),
    libraries=(["hdf5_serial"] if HAVE_HDF5 else []) + (["netcdf"] if HAVE_NETCDF else []),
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
