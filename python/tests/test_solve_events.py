"""kinsim.solve's dense_output, events and args, as solve_ivp means them,
checked against closed forms: an exponential decay crossing a level at
ln(y0 / level) / k, and the state between output points."""

import math
import pickle

import numpy as np
import pytest

import kinsim


def decay(t, y, k):
    return -k * y


def oscillator(t, y, w):
    # y = (cos wt, -w sin wt): crosses zero at (2j + 1) pi / (2 w)
    return np.array([y[1], -w * w * y[0]])


@pytest.mark.parametrize("method", ["rodas5p", "rodas4", "kaps_rentrop", "cash_karp"])
def test_an_event_is_the_time_a_decay_crosses_a_level(method):
    k, level = 0.7, 0.25

    def below(t, y, k):
        return y[0] - level
    below.terminal = True

    r = kinsim.solve(decay, (0.0, 10.0), [1.0], args=(k,), events=below, rtol=1e-10, atol=1e-14, method=method)
    expected = math.log(1.0 / level) / k
    assert r.status == "event_stop" and r.ok
    assert len(r.t_events) == 1 and r.t_events[0].shape == (1,) and r.y_events[0].shape == (1, 1)
    assert r.t_events[0][0] == pytest.approx(expected, rel=1e-8)
    assert r.y_events[0][0, 0] == pytest.approx(level, rel=1e-8)
    assert r.t_reached == r.t_events[0][0]


def test_directions_and_events_that_do_not_stop():
    w = 2.0
    crossings = [(2 * j + 1) * math.pi / (2 * w) for j in range(6)]  # within (0, 10)

    def position(t, y, w):
        return y[0]

    def falling(t, y, w):
        return y[0]
    falling.direction = -1

    def rising(t, y, w):
        return y[0]
    rising.direction = 1.0

    r = kinsim.solve(oscillator, (0.0, 10.0), [1.0, 0.0], args=(w,), events=[position, falling, rising],
                     rtol=1e-10, atol=1e-12)
    assert r.status == "success"
    np.testing.assert_allclose(r.t_events[0], crossings, rtol=1e-7)
    np.testing.assert_allclose(r.t_events[1], crossings[0::2], rtol=1e-7)  # cos falls through zero first
    np.testing.assert_allclose(r.t_events[2], crossings[1::2], rtol=1e-7)
    np.testing.assert_allclose(r.y_events[0][:, 0], 0.0, atol=1e-7)


def test_dense_output_between_the_points():
    k = 1.3
    r = kinsim.solve(decay, (0.0, 5.0), [2.0], t_eval=[1.0, 5.0], args=(k,), dense_output=True, rtol=1e-10,
                     atol=1e-14)
    between = np.linspace(0.0, 5.0, 101)
    states = r.sol(between)
    assert states.shape == (101, 1) and r.sol(2.5).shape == (1,)
    np.testing.assert_allclose(states[:, 0], 2.0 * np.exp(-k * between), rtol=1e-7)
    # the output rows come from the same extensions: the same bits there
    assert r.sol(r.t).tobytes() == r.y.tobytes()
    assert (r.sol.t_min, r.sol.t_max) == (0.0, 5.0) and r.sol.n_steps == r.stats["accepted"]
    with pytest.raises(ValueError, match="outside the solution's span"):
        r.sol(5.5)
    again = pickle.loads(pickle.dumps(r.sol))
    assert again(between).tobytes() == states.tobytes()
    # backwards in time too
    back = kinsim.solve(decay, (5.0, 0.0), [2.0 * math.exp(-k * 5.0)], args=(k,), dense_output=True, rtol=1e-10,
                        atol=1e-14)
    np.testing.assert_allclose(back.sol(between)[:, 0], 2.0 * np.exp(-k * between), rtol=1e-7)


def test_args_reach_fun_and_jac_as_solve_ivp_passes_them():
    seen = []

    def jac(t, y, k):
        seen.append(k)
        return np.array([[-k]])

    r = kinsim.solve(decay, (0.0, 1.0), [1.0], jac=jac, args=[3.0], rtol=1e-10, atol=1e-14)
    assert r.y[-1, 0] == pytest.approx(math.exp(-3.0), rel=1e-8) and set(seen) == {3.0}
    assert r.sol is None and r.t_events is None
    with pytest.raises(TypeError, match="args must be a tuple"):
        kinsim.solve(decay, (0.0, 1.0), [1.0], args=3.0)
    with pytest.raises(TypeError, match="events\\[0\\] must be a callable"):
        kinsim.solve(lambda t, y: -y, (0.0, 1.0), [1.0], events=[1.0])


def test_an_event_that_raises_is_raised():
    def broken(t, y):
        raise RuntimeError("no event here")

    with pytest.raises(RuntimeError, match="no event here"):
        kinsim.solve(lambda t, y: -y, (0.0, 1.0), [1.0], events=broken)
