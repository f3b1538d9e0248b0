"""Mechanism.sensitivity and kinsim.sensitivity.forward: A -> B against its closed form (d ln A / d ln k
= -k t, its integral's too), the run's settings taken as run takes them,
the command line's ranking to the bit, and bad arguments refused."""

import math
import subprocess

import numpy as np
import pytest

import kinsim
from conftest import program
from kinsim.sensitivity import forward

DECAY = "#EQUATIONS\n<D> A = B : 0.3 ;\n<U> B = C : 0.01 ;\n#INITVALUES\nA = 2 ;\nB = 0.5 ;\n"
TIGHT = {"rtol": 1e-10, "atol": 1e-14}


def test_decay_has_its_closed_form_at_every_time():
    m = kinsim.Mechanism(text=DECAY)
    for k, keywords in ((0.3, {}), (0.6, {"rates": {"D": 0.6}})):
        r = forward(m, "A", times=[0.0, 1.0, 2.5, 5.0], wrt=["D", "U"], **TIGHT, **keywords)
        assert r.parameters == ["D", "U"]
        assert r.equations == ["A = B", "B = C"]
        np.testing.assert_allclose(r.values[1:, 0], -k * r.t[1:], rtol=1e-8)
        assert np.all(r.values[:, 1] == 0)
        # dy/dp itself: dA/d ln k = -k t A.
        np.testing.assert_allclose(r.s[1:, 0, 0], -k * r.t[1:] * r.y[1:, 0], rtol=1e-8)


def test_the_integral_and_the_initial_values():
    m = kinsim.Mechanism(text=DECAY)
    k, t = 0.3, 4.0
    r = forward(m, "A", times=[0.0, t], wrt="all", integral=True, **TIGHT)
    area = 2 * (1 - math.exp(-k * t)) / k
    ranked = dict((name, value) for name, value, _ in r.ranked(top=None))
    assert ranked["D"] == pytest.approx((2 * t * math.exp(-k * t) - area) / area, rel=1e-8)
    assert ranked["init(A)"] == pytest.approx(1.0, rel=1e-9)
    assert ranked["init(B)"] == 0 and ranked["U"] == 0
    at = forward(m, "A", at=t, wrt="init", **TIGHT)
    assert set(at.parameters) == {"init(A)", "init(B)", "init(C)"}
    assert at.ranked(top=1)[0][:2] == ("init(A)", pytest.approx(1.0, rel=1e-9))


@pytest.mark.parametrize("call, message", [
    (lambda m: m.sensitivity("Q", at=1.0), "no variable species 'Q'"),
    (lambda m: m.sensitivity("A", at=1.0, wrt="D,X9"), "no reaction tagged <X9>"),
    (lambda m: m.sensitivity("A", at=1.0, rtol=2.0), "rtol"),
    (lambda m: forward(m, "A", at=1.0, times=[0.0, 1.0]), "not both"),
])
def test_bad_arguments_are_refused(call, message):
    with pytest.raises(ValueError, match=message):
        call(kinsim.Mechanism(text=DECAY))


def test_the_command_line_ranks_the_same_bits(tmp_path):
    kinsim_program = program("kinsim", "sensitivity")
    if kinsim_program is None:
        pytest.skip("no kinsim with the sensitivity command in this build")
    (tmp_path / "decay.eqn").write_text(DECAY)
    done = subprocess.run([str(kinsim_program), "sensitivity", "decay.eqn", "--of", "B", "--at", "3", "--wrt", "all",
                           "--top", "0", "--rtol", "1e-9"], capture_output=True, text=True, cwd=tmp_path, timeout=60)
    assert done.returncode == 0, done.stderr
    printed = [line.split(",") for line in done.stdout.splitlines()[2:]]
    r = forward(kinsim.Mechanism(text=DECAY), "B", at=3.0, wrt="all", rtol=1e-9)
    assert [(name, float(value)) for name, value, _ in printed] == [(n, v) for n, v, _ in r.ranked(top=None)]
