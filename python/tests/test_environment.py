"""The environment's quantities from Python: definitions reach the run
and the ensembles, and a bad one is a ValueError before anything runs."""

import math

import pytest

import kinsim

DECAY = """
#EQUATIONS
A = B : 1e-19*M ;
#INITVALUES
A = 1.0 ;
"""


def test_a_definition_of_time_reaches_the_run():
    m = kinsim.Mechanism(DECAY, name="decay.eqn")
    # k = 1e-19 M with M = 1e19 (1 + TIME / 100): A = exp(-(t + t^2 / 200)).
    r = m.run([2.0], rtol=1e-10, atol=1e-14, define={"M": "1e19*(1 + TIME/100)"})
    assert r.y[-1, 0] == pytest.approx(math.exp(-(2.0 + 4.0 / 200.0)), rel=1e-7)
    # A number is a constant.
    r = m.run([1.0], rtol=1e-10, atol=1e-14, define={"M": 5e18})
    assert r.y[-1, 0] == pytest.approx(math.exp(-0.5), rel=1e-7)


def test_a_definition_reaches_the_ensemble():
    m = kinsim.Mechanism(DECAY, name="decay.eqn")
    e = kinsim.ensemble(m, [{}, {"temperature": 250.0}], [1.0], threads=1, progress=False, rtol=1e-10,
                        atol=1e-14, define={"M": "1e19"})
    assert e.y[0, -1, 0] == pytest.approx(math.exp(-1.0), rel=1e-7)
    assert e.y[1, -1, 0] == pytest.approx(math.exp(-1.0), rel=1e-7)


@pytest.mark.parametrize("define, says", [
    ({"FOO": "1"}, "unknown quantity 'FOO'"),
    ({"M": "O2"}, "may read only the quantities before M"),
    ({"M": "2*M"}, "may read only the quantities before M, not M"),
    ({"ZENITH": "acos(2)"}, "definition of ZENITH = acos[(]2[)] is nan at TIME = 0"),
    ({"M": "1 +"}, "definition of M"),
    # one quantity by two keys (names are read in any case): the later would replace the earlier
    ({"M": "1e19", "m": "2e19"}, "M is defined twice"),
    ({"J57": "1e-5", "j57": "2e-5"}, "J57 is defined twice"),
])
def test_a_bad_definition_is_a_value_error(define, says):
    m = kinsim.Mechanism(DECAY, name="decay.eqn")
    with pytest.raises(ValueError, match=says):
        m.run([1.0], define=define)


def test_define_must_be_a_dict():
    m = kinsim.Mechanism(DECAY, name="decay.eqn")
    with pytest.raises(TypeError, match="define must be a dict"):
        m.run([1.0], define=["M=1"])
