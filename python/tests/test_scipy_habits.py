"""What a solve_ivp user expects where it costs nothing: t_span with
t_eval, method names in any case, success and the counts nfev, njev,
nlu; and the progress of one long run in model time."""

import numpy as np
import pytest

import kinsim

from test_chemistry_settings import CYCLE


@pytest.fixture(scope="module")
def cycle():
    return kinsim.Mechanism(CYCLE, name="cycle.eqn")


def test_t_span_and_t_eval_are_times_and_t0(cycle):
    a = cycle.run(t_span=(21600.0, 30000.0), t_eval=[25000.0, 30000.0], rtol=1e-8)
    b = cycle.run([25000.0, 30000.0], t0=21600.0, rtol=1e-8)
    assert a.y.tobytes() == b.y.tobytes() and a.settings["t0"] == 21600.0
    with pytest.raises(ValueError, match="t_eval must lie within t_span"):
        cycle.run(t_span=(0.0, 10.0), t_eval=[20.0])
    with pytest.raises(TypeError, match="not both"):
        cycle.run([1.0], t_span=(0.0, 10.0))


def test_solve_takes_method_names_in_any_case_and_counts_as_solve_ivp():
    def decay(t, y):
        return -0.5 * y

    r = kinsim.solve(decay, (0.0, 2.0), [1.0], t_eval=[1.0, 2.0], method="RODAS4", rtol=1e-10, atol=1e-14)
    assert r.success and r.y[-1, 0] == pytest.approx(np.exp(-1.0), rel=1e-8)
    assert (r.nfev, r.njev, r.nlu) == (r.stats["rhs_evals"], r.stats["jac_evals"] + r.stats["fd_jac_evals"],
                                       r.stats["lu_decompositions"])
    assert r.nfev > 0 and r.nlu > 0


def test_progress_is_told_the_model_time_and_changes_no_bit(cycle):
    seen = []
    quiet = cycle.run(rtol=1e-8)
    told = cycle.run(rtol=1e-8, progress=seen.append)
    assert told.y.tobytes() == quiet.y.tobytes() and told.stats == quiet.stats
    assert seen and seen[-1] == quiet.t[-1]
    assert all(21600.0 <= t <= quiet.t[-1] for t in seen) and seen == sorted(seen)
    bar = cycle.run(rtol=1e-8, progress=True)  # a tqdm bar when tqdm is there; never an error
    assert bar.y.tobytes() == quiet.y.tobytes()


def test_an_error_of_progress_is_raised_after_the_run(cycle):
    def broken(t):
        raise RuntimeError("the display went away")

    with pytest.raises(RuntimeError, match="the display went away"):
        cycle.run(rtol=1e-8, progress=broken)
