"""Multipliers on rate coefficients (multipliers={tag or glob: factor}):
a factor that keeps each coefficient's dependence on time and state, beside
rates=, which replaces it by a constant. Checked against the same file
with its coefficients multiplied by hand, which a factor of 2 must match to
the bit (doubling rounds as nothing else does), and against the night."""

import numpy as np
import pytest

import kinsim
from kinsim._columns import case_columns

# A photolysis that follows the sun, a constant coefficient, a coefficient
# of the state (RO2, the sum of two radicals), each with its own tag.
TEMPLATE = """
#INLINE F90_RCONST
  RO2 = C(ind_A) + C(ind_B)
#ENDINLINE
#DEFFIX
M = IGNORE ;
#DEFVAR
NO2 = IGNORE ; NO = IGNORE ; O3 = IGNORE ; A = IGNORE ; B = IGNORE ; C = IGNORE ;
#EQUATIONS
<J1> NO2 + hv = NO + O3 : {j}8.0D-3*SUN ;
<K1> O3 + NO = NO2 : {k}1.8D-14 ;
<K2> A + NO = B + NO2 : {k2}2.0D-12 ;
<S1> B = C : {s}1.0D-15*RO2 ;
#INITVALUES
M = 2.46e19 ;
NO2 = 1e11 ; O3 = 1e12 ; NO = 1e10 ; A = 1e9 ;
"""
TIMES = np.linspace(0.0, 24 * 3600.0, 49)  # a whole day: night at both ends


def mechanism(**doubled):
    text = TEMPLATE.format(**{key: "2*" if doubled.get(key) else "" for key in ("j", "k", "k2", "s")})
    return kinsim.Mechanism(text, name="cycle.eqn")


@pytest.fixture(scope="module")
def plain():
    return mechanism()


def run(m, **keywords):
    return m.run(TIMES, rtol=1e-8, date="2012-07-01", lat=45.0, linear="dense", **keywords)


def test_a_multiplier_of_one_gives_the_same_bits(plain):
    alone = run(plain)
    for ones in ({"*": 1.0}, {"J1": 1.0, "S1": 1.0}, {"K?": 1.0}):
        scaled = run(plain, multipliers=ones)
        assert scaled.y.tobytes() == alone.y.tobytes() and scaled.stats == alone.stats, ones


@pytest.mark.parametrize("tag, key", [("J1", "j"), ("K1", "k"), ("S1", "s")],
                         ids=["of time (SUN)", "constant", "of the state (RO2)"])
def test_a_multiplier_of_two_is_the_coefficient_doubled_by_hand(plain, tag, key):
    by_hand = run(mechanism(**{key: True}))
    scaled = run(plain, multipliers={tag: 2.0})
    assert scaled.y.tobytes() == by_hand.y.tobytes() and scaled.stats == by_hand.stats
    assert run(plain).y.tobytes() != scaled.y.tobytes()


def test_a_multiplier_of_two_equals_a_constant_rate_set_to_twice_its_value(plain):
    k = plain.rate_coefficients()[plain.tags.index("K1")]
    given = run(plain, rates={"K1": 2 * k})
    scaled = run(plain, multipliers={"K1": 2.0})
    assert scaled.y.tobytes() == given.y.tobytes()
    # the multiplier scales a given rate too
    both = run(plain, rates={"K1": k}, multipliers={"K1": 2.0})
    assert both.y.tobytes() == given.y.tobytes()


def test_a_photolysis_rate_scaled_by_half_is_still_zero_at_night(plain):
    j = plain.tags.index("J1")
    scaled = run(plain, multipliers={"J1": 0.5})
    fluxes = scaled.rates()[:, j]
    coefficients = plain.rate_coefficients(TIMES, date="2012-07-01", lat=45.0)[:, j]
    night = coefficients == 0
    assert night.any() and (~night).any()
    assert (fluxes[night] == 0).all() and (fluxes[~night] > 0).all()
    halved = plain.rate_coefficients(TIMES, date="2012-07-01", lat=45.0, multipliers={"J1": 0.5})[:, j]
    assert (halved == 0.5 * coefficients).all()
    # where rates= would hold it on all night
    constant = run(plain, rates={"J1": 0.5 * coefficients.max()}).rates()[:, j]
    assert (constant[night] > 0).all()


def test_globs_and_the_later_entry_win(plain):
    k1, k2 = plain.tags.index("K1"), plain.tags.index("K2")
    base = plain.rate_coefficients()
    k = plain.rate_coefficients(multipliers={"K*": 3.0, "K2": 0.5})
    assert (k[k1], k[k2]) == (3.0 * base[k1], 0.5 * base[k2])
    k = plain.rate_coefficients(multipliers={"K2": 0.5, "K*": 3.0})
    assert (k[k1], k[k2]) == (3.0 * base[k1], 3.0 * base[k2])


@pytest.mark.parametrize("given, named", [({"X*": 2.0}, "'X*': no reaction's tag matches it"),
                                          ({"K9": 2.0}, "'K9': the mechanism has no reaction with that tag"),
                                          ({"K1": -1.0}, "'K1' must be finite and not negative, found -1")])
def test_a_multiplier_that_fits_no_reaction_is_an_error_naming_it(plain, given, named):
    with pytest.raises(ValueError, match="multiplier for " + named.replace("*", r"\*").replace("(", r"\(")):
        run(plain, multipliers=given)
    outcome = kinsim.ensemble(plain, [{}, {"multipliers": given}], TIMES, threads=1, progress=False)
    assert outcome.ok.tolist() == [True, False] and named in outcome.message[1]


def test_an_ensemble_varies_them_case_by_case_as_single_runs_do(plain):
    factors = [0.25, 1.0, 4.0]
    cases = [{"multipliers": {"J*": f}} for f in factors]
    many = kinsim.ensemble(plain, cases, TIMES, threads=2, progress=False, rtol=1e-8, date="2012-07-01", lat=45.0,
                           linear="dense", multipliers={"K1": 2.0})
    for i, f in enumerate(factors):
        single = run(plain, multipliers={"K1": 2.0, "J*": f})
        assert many.y[i].tobytes() == single.y.tobytes(), f
    # the cases' column, as `kinsim sweep --vary scale:J*=...` names it
    assert case_columns(many.cases)["scale:J*"] == factors
