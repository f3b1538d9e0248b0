"""A run's result carries what made it, and saves through the command
line's writers: the same rows as y, the same table as `kinsim run --out`,
the provenance beside them; to_xarray() round-trips through netCDF."""

import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

import conftest
import kinsim
from kinsim import output

from test_chemistry_settings import CYCLE


@pytest.fixture(scope="module")
def cycle(tmp_path_factory):
    path = tmp_path_factory.mktemp("mech") / "cycle.eqn"
    path.write_text(CYCLE)
    return kinsim.Mechanism.from_file(path)


@pytest.fixture(scope="module")
def ppb(cycle):
    return cycle.run(units="ppb", species=["O3", "NO*"], rtol=1e-8, pressure=980.0, date="2012-07-01", lat=51.5)


def test_a_result_carries_what_made_it(cycle, ppb):
    # atol: the file's units' default (molecules cm-3: 1), as the command line takes it
    assert cycle.default_atol == 1.0
    assert ppb.settings == kinsim.RunSettings(t0=21600.0, rtol=1e-8, atol=1.0, pressure=980.0, date="2012-07-01",
                                              lat=51.5).as_dict()
    assert ppb.environment == {"pressure": 980.0, "rh": 50.0, "lat": 51.5, "lon": 0.0, "date": "2012-07-01"}
    assert (ppb.units, ppb.air, ppb.temperature, ppb.method) == ("ppb", 2.46e19, 290.0, "rodas5p")
    assert ppb.linear in ("dense", "band", "sparse") and isinstance(ppb.wall_seconds, float)
    assert ppb.mechanism_hash == cycle.hash and ppb.mechanism_name == cycle.name
    assert ppb.species == ["O3", "NO2", "NO"]


def test_to_pandas_has_the_attrs(ppb):
    pytest.importorskip("pandas", reason="pandas is not installed (scripts/install-deps python)")
    frame = ppb.to_pandas()
    assert frame.attrs["units"] == "ppb" and frame.attrs["mechanism_sha256"] == ppb.mechanism_hash
    assert json.loads(frame.attrs["settings"]) == ppb.settings and frame.attrs["steps"] == ppb.stats["steps"]
    assert frame["O3"].to_numpy().tobytes() == ppb["O3"].tobytes()


def test_to_xarray_round_trips_through_netcdf(tmp_path, ppb):
    xr = pytest.importorskip("xarray", reason="xarray is not installed (scripts/install-deps python)")
    pytest.importorskip("netCDF4", reason="netCDF4 is not installed (scripts/install-deps python)")
    ours = ppb.to_xarray()
    assert ours["concentration"].attrs["units"] == "1e-9" and ours["time"].attrs["units"] == "s"
    ours.to_netcdf(tmp_path / "x.nc")
    with xr.open_dataset(tmp_path / "x.nc") as back:
        assert back.attrs == ours.attrs
        assert back["concentration"].values.tobytes() == ppb.y.tobytes()
        assert back["concentration"].attrs == ours["concentration"].attrs
        assert list(back["species"].values) == ppb.species


@pytest.mark.parametrize("name", ["r.csv", "r.nc", "r.h5"])
def test_save_writes_the_rows_of_y_and_the_provenance(tmp_path, ppb, name):
    path = tmp_path / name
    ppb.save(path)
    if name.endswith(".csv"):
        meta, rows = output.read_csv(path)
        assert meta["units:"] == "ppb (air 2.46e+19 molecules cm-3)"
        table = np.array([[float(r[s]) for s in ppb.species] for r in rows])
        times = np.array([float(r["time"]) for r in rows])
    elif name.endswith(".nc"):
        xr = pytest.importorskip("xarray", reason="xarray is not installed (scripts/install-deps python)")
        pytest.importorskip("netCDF4", reason="netCDF4 is not installed (scripts/install-deps python)")
        with xr.open_dataset(path) as f:
            assert f.attrs["mechanism_sha256"] == ppb.mechanism_hash
            assert json.loads(f.attrs["settings"]) == ppb.settings
            ours = ppb.to_xarray()
            for key in ("Conventions", "title", "source", "units", "mechanism_name", "kinsim_version"):
                assert f.attrs[key] == ours.attrs[key], key
            assert f["concentration"].attrs["units"] == ours["concentration"].attrs["units"]
            table, times = f["concentration"].values, f["time"].values
    else:
        h5py = pytest.importorskip("h5py", reason="h5py is not installed (scripts/install-deps python)")
        with h5py.File(path, "r") as f:
            names = [n for n in f]
            assert names, "an empty file"
            data = {n: f[n][()] for n in names if hasattr(f[n], "shape")}
        arrays = [a for a in data.values() if getattr(a, "dtype", None) is not None and a.dtype.kind == "f"]
        table = next(a for a in arrays if a.shape == ppb.y.shape)
        times = next(a for a in arrays if a.shape == ppb.t.shape)
    assert table.tobytes() == ppb.y.tobytes()
    assert times.tobytes() == ppb.t.tobytes()


def test_save_has_the_programs_table(tmp_path, cycle, ppb):
    program = conftest.program("kinsim", "run")
    if program is None:
        pytest.skip("the kinsim program has no run command")
    done = subprocess.run([str(program), "run", cycle.files[0], "--units", "ppb", "--species", "O3,NO*", "--rtol",
                           "1e-8", "--pressure", "980", "--date", "2012-07-01", "--lat", "51.5", "--out",
                           str(tmp_path / "cli.csv")], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    ppb.save(tmp_path / "py.csv")
    def table(path):
        lines = path.read_text().splitlines()
        return [line for line in lines if not line.startswith("# settings")]

    assert table(tmp_path / "py.csv") == table(tmp_path / "cli.csv")


def test_save_never_writes_over_the_mechanism(cycle, ppb):
    target = pathlib.Path(cycle.files[0])
    with pytest.raises(ValueError, match="must end in one of"):
        ppb.save(target)
    # a hard link to the mechanism is the mechanism
    link = target.with_name("same.csv")
    os.link(target, link)
    try:
        with pytest.raises(ValueError):
            ppb.save(link)
        assert target.read_text() == CYCLE
    finally:
        link.unlink()
