"""An ensemble that keeps only the species asked for: the same bits in
each column kept as the ensemble of every species, failed cases included,
and only those columns held and saved."""

import numpy as np
import pytest

import kinsim
from kinsim import output

from test_chemistry_settings import CYCLE

TIMES = [21600.0 + 1800.0 * k for k in range(9)]
# The third case's temperature gives no coefficients: it fails, bad_argument;
# the fourth takes too few steps to finish.
CASES = [{}, {"temperature": 280.0, "initial": {"NO2": 2e11}}, {"temperature": -5.0}, {"rtol": 1e-3}]


@pytest.fixture(scope="module")
def cycle():
    return kinsim.Mechanism(CYCLE, name="cycle.eqn")


@pytest.mark.parametrize("threads", [1, 3])
def test_the_columns_kept_are_the_full_ensembles(cycle, threads):
    full = kinsim.ensemble(cycle, CASES, TIMES, threads=threads, progress=False, t0=21600.0, max_steps=40)
    kept = kinsim.ensemble(cycle, CASES, TIMES, threads=threads, progress=False, t0=21600.0, max_steps=40,
                           species=["O3", "NO*"])
    assert kept.species == ["O3", "NO2", "NO"] and kept.y.shape == (4, len(TIMES), 3)
    columns = [cycle.species.index(s) for s in kept.species]
    assert kept.y.tobytes() == full.y[:, :, columns].tobytes()
    assert kept.status == full.status and kept.rows.tolist() == full.rows.tolist()
    assert kept.status[2] == "bad_argument" and np.isnan(kept.y[2]).all()


def test_an_ensemble_of_some_species_saves_those(tmp_path, cycle):
    kept = kinsim.ensemble(cycle, CASES[:2], TIMES, threads=1, progress=False, t0=21600.0, species="NO*")
    kept.save(tmp_path / "e.csv")
    _, rows = output.read_csv(tmp_path / "e.csv")
    assert [name for name in rows[0] if name in cycle.species] == ["NO2", "NO"]
    table = np.array([[float(r[s]) for s in kept.species] for r in rows])
    assert table.tobytes() == kept.y.reshape(-1, 2).tobytes()


def test_a_species_no_one_has_is_refused_before_the_run(cycle):
    with pytest.raises(ValueError, match="'XYZ' matches no variable species"):
        kinsim.ensemble(cycle, CASES, TIMES, progress=False, species=["O3", "XYZ"])
