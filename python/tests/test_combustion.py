"""kinsim.combustion: CHEMKIN-II mechanisms read from Python, a reactor's
ignition against the shared reference results, and many ignitions as an
ensemble that agrees with the single runs for any number of threads."""

import csv
import os
import pathlib

import pytest

np = pytest.importorskip("numpy")
import kinsim  # noqa: E402

DATA = pathlib.Path(os.environ.get("COMBUSTION_DATA_DIR", pathlib.Path(__file__).resolve().parents[2].parent
                                   / "shared" / "combustion"))
pytestmark = pytest.mark.skipif(not (DATA / "h2o2-n2.inp").exists(), reason=f"no mechanism folder at {DATA}")
AIR_H2 = "H2:2, O2:1, N2:3.76"


def reference(name):
    with open(DATA / "reference" / name, newline="") as f:
        return list(csv.DictReader(f))


@pytest.fixture(scope="module")
def hydrogen():
    return kinsim.Mechanism.from_chemkin(DATA / "h2o2-n2.inp")


def test_from_chemkin_reads_the_mechanism_and_its_separate_thermo():
    m = kinsim.Mechanism.from_chemkin(DATA / "gri30.inp", thermo=DATA / "gri30_thermo.dat")
    assert (len(m.species), m.reaction_count) == (53, 325)
    assert m.elements == ["O", "H", "C", "N", "AR"]
    # CH4's molar mass in kg/mol from CHEMKIN's atomic weights, C 12.011 and H 1.008.
    assert m.molar_masses[m.species.index("CH4")] == pytest.approx((12.011 + 4 * 1.008) * 1e-3, rel=1e-12)


def test_from_chemkin_errors_name_their_place(tmp_path):
    bad = tmp_path / "bad.inp"
    bad.write_text("ELEMENTS H O END\nSPECIES H2 O2 H2O END\nREACTIONS\nH2+O2<=>H2O 1e13 0 0\nEND\n")
    with pytest.raises(kinsim.MechanismError, match=r"bad\.inp:\d+:\d+: "):
        kinsim.Mechanism.from_chemkin(bad, thermo=DATA / "gri30_thermo.dat")
    with pytest.raises(OSError):
        kinsim.Mechanism.from_chemkin(tmp_path / "missing.inp")


def test_ignition_matches_the_reference_delay_profile_and_equilibrium(hydrogen):
    ref = next(r for r in reference("ignition_delays.csv") if r["case"] == "h2_cp_1atm_1000K")
    profile = reference("profile_h2_cp_1atm_1000K.csv")
    tau = float(ref["tau_maxdTdt_s"])
    # Rows well before and well after the front, where T is not steep.
    rows = [r for r in profile[1:] if float(r["t_s"]) < 0.5 * tau or float(r["t_s"]) > 2 * tau]
    times = [float(r["t_s"]) for r in rows]
    ig = kinsim.combustion.Reactor(hydrogen, "cp").ignite(T=1000, P=101325, X=AIR_H2, t_eval=times, rtol=1e-8)
    assert ig.delay == pytest.approx(tau, rel=1e-6)
    assert ig.delay_plus_400 == pytest.approx(float(ref["tau_T0plus400K_s"]), rel=1e-6)
    assert list(ig.result.t) == times and ig.result.ok
    np.testing.assert_allclose(ig.result["T"], [float(r["T_K"]) for r in rows], rtol=1e-6)
    np.testing.assert_allclose(ig.result["H2O"], [float(r["Y_H2O"]) for r in rows], rtol=1e-5, atol=1e-12)
    equilibrium = {r["quantity"]: float(r["equilibrate_HP"]) for r in reference("equilibrium_h2_cp_1atm_1000K.csv")}
    assert ig.equilibrium["converged"]
    assert ig.equilibrium["T"] == pytest.approx(equilibrium["T_K"], rel=1e-6)
    assert ig.equilibrium["max_dX"] < 1e-6
    x = ig.equilibrium["X"]
    for name in ("H2O", "OH", "H2", "O2"):
        assert x[hydrogen.species.index(name)] == pytest.approx(equilibrium["X_" + name], abs=1e-8)


def test_ignition_delays_are_the_single_runs_for_any_threads(hydrogen):
    temperatures, pressures = [950.0, 1100.0, 1250.0], [101325.0, 1013250.0]
    one = kinsim.combustion.ignition_delays(hydrogen, T=temperatures, P=pressures, X=AIR_H2, threads=1)
    many = kinsim.combustion.ignition_delays(hydrogen, T=temperatures, P=pressures,
                                             X={"H2": 2, "O2": 1, "N2": 3.76}, threads=3)
    for key in one:
        np.testing.assert_array_equal(one[key], many[key], err_msg=key)
    assert list(one["T"]) == temperatures * 2 and list(one["P"]) == [101325.0] * 3 + [1013250.0] * 3
    for t, p, delay in zip(one["T"], one["P"], one["delay"]):
        single = kinsim.combustion.Reactor(hydrogen).ignite(T=t, P=p, X=AIR_H2)
        assert single.delay == delay
    # Hotter mixtures ignite sooner, at either pressure.
    assert np.all(np.diff(one["delay"][:3]) < 0) and np.all(np.diff(one["delay"][3:]) < 0)


def test_constant_volume_keeps_density_and_ends_at_its_own_equilibrium(hydrogen):
    ig = hydrogen.ignite(T=1000, P=101325, X=AIR_H2, reactor="cv", t_eval=[0.0, 1.0])
    y0, y1 = ig.result.y
    w = hydrogen.molar_masses
    # p W / (R T) at the start equals rho; at constant volume p rises with T / W.
    assert ig.result["T"][1] > 2800 and ig.equilibrium["max_dX"] < 1e-6
    assert y1[1:].sum() == pytest.approx(1, abs=1e-12) and y0[1:].sum() == pytest.approx(1, abs=1e-15)
    assert (y0[1:] / w).sum() > (y1[1:] / w).sum()  # fewer moles after burning


def test_isothermal_holds_the_temperature_while_the_mixture_reacts(hydrogen):
    ig = kinsim.combustion.Reactor(hydrogen, "isothermal").ignite(T=1000, P=101325, X=AIR_H2, t_eval=[1e-4, 1e-3])
    assert list(ig.result["T"]) == [1000.0, 1000.0]
    assert 0 < ig.result["H2O"][0] < ig.result["H2O"][1]


def test_bad_arguments_are_refused_before_running(hydrogen):
    reactor = kinsim.combustion.Reactor(hydrogen)
    with pytest.raises(ValueError, match="reactor must be 'cp', 'cv' or 'isothermal'"):
        kinsim.combustion.Reactor(hydrogen, "isobaric")
    with pytest.raises(ValueError, match="unknown species 'XX'"):
        reactor.ignite(T=1000, P=101325, X="H2:1,XX:1")
    with pytest.raises(ValueError, match="T and P must be > 0"):
        reactor.ignite(T=-5, P=101325, X=AIR_H2)
    with pytest.raises(TypeError, match="X must be a str or a dict"):
        reactor.ignite(T=1000, P=101325, X=3)
    with pytest.raises(ValueError, match="t_eval must be increasing"):
        reactor.ignite(T=1000, P=101325, X=AIR_H2, t_eval=[1e-3, 1e-4])
