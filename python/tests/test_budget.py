"""The mechanism as data, and a run's reaction rates and budgets: rates
worked out by hand from the states, budgets that sum to the derivative the
solver integrates, in the run's units."""

import math

import numpy as np
import pytest

import kinsim

CYCLE = """
#DEFFIX
M = IGNORE ; O2 = IGNORE ;
#DEFVAR
NO2 = IGNORE ; NO = IGNORE ; O = IGNORE ; O3 = IGNORE ; HO2 = IGNORE ;
#EQUATIONS
<R1> NO2 + hv = NO + O : 8.0D-3*SUN ;
<R2> O + O2 + M = O3 : 6.0D-34*(TEMP/300)**(-2.4) ;
{ the loss of ozone }
<R3> O3 + NO = NO2 + O2 : ARR2(3.0D-12, 1500.0, TEMP) ;
<R4> 2 NO2 =  NO + 0.5 HO2 + NO2 :
  1.0D-15 ;
O3 = O + O2 : 1.0D-6 ;
#INITVALUES
M = 2.46e19 ; O2 = 5.17e18 ;
NO2 = 1e11 ; O3 = 1e12 ;
"""
TIMES = np.linspace(6 * 3600.0, 18 * 3600.0, 25)


@pytest.fixture(scope="module")
def cycle():
    return kinsim.Mechanism(CYCLE, name="cycle.eqn")


@pytest.fixture(scope="module")
def run(cycle):
    return cycle.run(TIMES, t0=TIMES[0], rtol=1e-9, temperature=290.0)


def test_the_reactions_as_written(cycle):
    r = cycle.reactions
    assert [x.tag for x in r] == ["R1", "R2", "R3", "R4", ""]
    assert [x.equation for x in r] == ["NO2 + hv = NO + O", "O + O2 + M = O3", "O3 + NO = NO2 + O2",
                                       "2 NO2 = NO + 0.5 HO2 + NO2", "O3 = O + O2"]
    assert [x.line for x in r] == [7, 8, 10, 11, 13] and {x.file for x in r} == {"cycle.eqn"}
    assert r[0].photolysis and r[0].reactants == [("NO2", 1.0)] and r[0].rate == "8.0D-3*SUN"
    assert r[1].reactants == [("O", 1.0)] and r[1].fixed_reactants == [("O2", 1.0), ("M", 1.0)]
    assert r[3].reactants == [("NO2", 2.0)] and r[3].products == [("NO", 1.0), ("HO2", 0.5), ("NO2", 1.0)]
    assert r[3].change("NO2") == -1.0 and r[3].rate == "1.0D-15"
    assert r[4].label == "O3 = O + O2" and cycle.reaction("R3").label == "<R3> O3 + NO = NO2 + O2"
    with pytest.raises(KeyError):
        cycle.reaction("R9")


def test_rate_coefficients_at_a_temperature_and_a_time(cycle):
    k = cycle.rate_coefficients(12 * 3600.0, temperature=250.0)
    assert k[2] == pytest.approx(3.0e-12 * math.exp(-1500.0 / 250.0), rel=1e-14)
    assert k[1] == pytest.approx(6.0e-34 * (250.0 / 300.0) ** -2.4, rel=1e-14)
    assert k[0] == pytest.approx(8.0e-3, rel=1e-15)  # SUN = 1 at noon
    along = cycle.rate_coefficients([0.0, 12 * 3600.0], temperature=250.0)
    assert along.shape == (2, 5) and along[0, 0] == 0.0 and along[1].tobytes() == k.tobytes()
    assert cycle.rate_coefficients(0.0, rates={"R1": 1e-3})[0] == 1e-3


def test_rates_are_the_coefficients_times_the_reactants(cycle, run):
    rates = run.rates()
    y = {s: run.state[:, i] for i, s in enumerate(cycle.species)}
    k = cycle.rate_coefficients(run.t, temperature=290.0)
    assert rates.shape == (len(TIMES), 5)
    np.testing.assert_allclose(rates[:, 1], k[:, 1] * 5.17e18 * 2.46e19 * y["O"], rtol=1e-14)
    np.testing.assert_allclose(rates[:, 2], 3.0e-12 * math.exp(-1500.0 / 290.0) * y["O3"] * y["NO"], rtol=1e-13)
    np.testing.assert_allclose(rates[:, 3], 1.0e-15 * y["NO2"] ** 2, rtol=1e-14)


@pytest.mark.parametrize("units", [None, "ppb"])
def test_every_budget_sums_to_the_derivative_at_each_row(cycle, units):
    r = cycle.run(TIMES, t0=TIMES[0], rtol=1e-9, temperature=290.0, units=units)
    derivative = r.derivatives()
    for i, species in enumerate(cycle.species):
        b = r.budget(species)
        scale = np.abs(b.terms).sum(axis=1)
        assert np.all(np.abs(b.net - derivative[:, i]) <= 1e-14 * scale), species
        assert np.all(np.abs(b.production - b.loss - b.net) <= 1e-14 * scale), species
        assert np.all(b.production >= 0) and np.all(b.loss >= 0)
    # Ranked by the mean of each term's size, R3 (the loss to NO) first.
    b = r.budget("O3")
    sizes = np.abs(b.terms).mean(axis=0)
    assert list(sizes) == sorted(sizes, reverse=True) and b.reactions[0].tag == "R3"
    assert [x.tag for x in b.reactions] == ["R3", "R2", ""]  # R1 and R4 make no ozone


def test_budget_in_ppb_is_the_budget_over_the_air(cycle, run):
    ppb = cycle.run(TIMES, t0=TIMES[0], rtol=1e-9, temperature=290.0, units="ppb")
    b, p = run.budget("NO2"), ppb.budget("NO2")
    assert p.units == "ppb s-1" and b.units == "molecules cm-3 s-1"
    assert p.terms.tobytes() == (b.terms / 2.46e19 * 1e9).tobytes()


def test_the_budget_as_a_table(run):
    pd = pytest.importorskip("pandas", reason="pandas is not installed (scripts/install-deps python)")
    frame = run.budget("O3").to_pandas()
    assert isinstance(frame, pd.DataFrame) and frame.attrs == {"species": "O3", "units": "molecules cm-3 s-1"}
    assert list(frame.columns) == ["<R3> O3 + NO = NO2 + O2", "<R2> O + O2 + M = O3", "O3 = O + O2"]


def test_a_budget_of_what_is_not_a_species_is_refused(run):
    with pytest.raises(ValueError, match="'M' is not a variable species"):
        run.budget("M")


@pytest.mark.parametrize("species, columns", [
    (["O3", "NO*"], ["O3", "NO2", "NO"]),
    ("O*", ["O", "O3"]),
    (["HO2", "H?2", "HO2"], ["HO2"]),
])
def test_species_by_name_and_glob(cycle, run, species, columns):
    r = cycle.run(TIMES, t0=TIMES[0], rtol=1e-9, temperature=290.0, species=species)
    assert r.species == columns
    for s in columns:
        assert r[s].tobytes() == run[s].tobytes()
    # the whole state stays for the rates
    assert r.rates().tobytes() == run.rates().tobytes()


def test_a_species_that_matches_nothing_is_refused(cycle):
    with pytest.raises(ValueError, match="'C5\\*' matches no variable species"):
        cycle.run([1.0], species=["O3", "C5*"])
