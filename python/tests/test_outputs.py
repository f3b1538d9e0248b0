"""EnsembleResult.save through the command line's writers: the formats the
suffix names, the same refusals as `kinsim sweep` (an input of the
mechanism, a file another kinsim is writing, an unknown suffix), and the
netCDF file as xarray reads it, equal to to_xarray() and to the CSV."""

import fcntl
import math

import numpy as np
import pytest

import kinsim
from kinsim import output

from conftest import SOURCE_DIR

MECHANISMS = SOURCE_DIR / "examples" / "mechanisms"
TIMES = [0.0, 1.0, 60.0]


@pytest.fixture(scope="module")
def sweep_result():
    m = kinsim.Mechanism.from_file(MECHANISMS / "no_no2_o3.eqn")
    # the first case cannot have its coefficients: its rows stay NaN
    cases = [{"temperature": -10.0}, {"temperature": 280.0, "initial": {"NO2": 2e11}}, {"rtol": 1e-9}]
    return kinsim.ensemble(m, cases, TIMES, threads=2, progress=False)


def test_saving_over_a_file_the_mechanism_was_read_from_is_refused(tmp_path, sweep_result):
    mechanism = tmp_path / "m.eqn"
    mechanism.write_text((MECHANISMS / "robertson.eqn").read_text())
    (tmp_path / "m.csv").hardlink_to(mechanism)
    (tmp_path / "m.nc").symlink_to(mechanism)
    e = kinsim.ensemble(kinsim.Mechanism.from_file(mechanism), [{}], [1.0], progress=False)
    for name in ("m.csv", "m.nc"):
        with pytest.raises(ValueError, match=f"cannot write .*{name}: it is .*m.eqn, which this command reads"):
            e.save(tmp_path / name)
    assert mechanism.read_text() == (MECHANISMS / "robertson.eqn").read_text()


@pytest.mark.parametrize("name", ["busy.csv", "busy.h5", "busy.nc"])
def test_saving_beside_a_running_writer_is_refused_and_leaves_its_file(tmp_path, sweep_result, name):
    path = tmp_path / name
    path.write_text("rows of a run still going\n")
    with open(path, "a") as held:
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as a running kinsim holds its --out
        with pytest.raises(OSError, match="another kinsim is writing it"):
            sweep_result.save(path)
    assert path.read_text() == "rows of a run still going\n"
    sweep_result.save(path)  # free again once the other writer is done
    assert path.stat().st_size > 100


@pytest.mark.parametrize("name", ["sweep.txt", "sweep.nc4", "sweep"])
def test_a_name_no_format_claims_is_refused_and_nothing_is_made(tmp_path, sweep_result, name):
    with pytest.raises(ValueError, match=r"must end in one of \.csv, \.h5, \.hdf5, \.nc"):
        sweep_result.save(tmp_path / name)
    assert not (tmp_path / name).exists()


def test_netcdf_file_is_the_csv_and_to_xarray(tmp_path, sweep_result):
    xr = pytest.importorskip("xarray", reason="xarray is not installed (scripts/install-deps python)")
    pytest.importorskip("netCDF4", reason="netCDF4 is not installed (scripts/install-deps python)")
    e = sweep_result
    e.save(tmp_path / "s.nc")
    e.save(tmp_path / "s.csv")
    _, rows = output.read_csv(tmp_path / "s.csv")
    with xr.open_dataset(tmp_path / "s.nc") as f:
        assert f.attrs["Conventions"] == "CF-1.8" and f.attrs["mechanism_sha256"] == e.mechanism_hash
        assert f.attrs["mechanism"] == e.mechanism_text and f["concentration"].attrs["units"] == "cm-3"
        assert f["time"].attrs["units"] == "s" and list(f["species"].values) == e.species
        y = f["concentration"].values
        assert y.tobytes() == e.y.tobytes()
        table = np.array([[math.nan if r[s] == "" else float(r[s]) for s in e.species] for r in rows])
        assert table.reshape(y.shape).tobytes() == y.tobytes()
        assert list(f["status"].values) == e.status and e.status[0] == "bad_argument"
        assert np.isnan(f["TEMP"].values[2]) and f["TEMP"].values[1] == 280.0
        ours = e.to_xarray()
        assert set(ours.data_vars) == set(f.data_vars) and ours.attrs == f.attrs
        for name in ours.data_vars:
            a, b = ours[name].values, f[name].values
            assert ours[name].dims == f[name].dims, name
            assert a.tobytes() == b.tobytes() if a.dtype.kind == "f" else a.tolist() == b.tolist(), name


def test_a_single_run_converts_to_xarray(sweep_result):
    xr = pytest.importorskip("xarray", reason="xarray is not installed (scripts/install-deps python)")
    r = sweep_result[1]
    d = r.to_xarray()
    assert isinstance(d, xr.Dataset) and d["concentration"].dims == ("time", "species")
    assert d["concentration"].sel(species="O3").values.tobytes() == r["O3"].tobytes()
    assert d["time"].values.tolist() == r.t.tolist() and d.attrs["status"] == "success"
