"""The environment, the units and the file's run defaults from Python:
read as the command line reads them, so that both give the same rows."""

import math
import subprocess

import numpy as np
import pytest

import conftest
import kinsim

BOLTZMANN = 1.380649e-23  # J/K

# A photostationary cycle in the file's units, with its air and oxygen
# fixed, a photolysis that follows the sun, and F90_INIT's run defaults.
CYCLE = """
#INLINE F90_INIT
  TSTART = 3600*6
  TEND = TSTART + 3600*12
  DT = 3600.
  TEMP = 290
#ENDINLINE
#DEFFIX
M = IGNORE ; O2 = IGNORE ;
#DEFVAR
NO2 = IGNORE ; NO = IGNORE ; O = IGNORE ; O3 = IGNORE ;
#EQUATIONS
<R1> NO2 + hv = NO + O : 8.0D-3*SUN ;
<R2> O + O2 + M = O3 : 6.0D-34*(TEMP/300)**(-2.4) ;
<R3> O3 + NO = NO2 + O2 : ARR2(3.0D-12, 1500.0, TEMP) ;
#INITVALUES
M = 2.46e19 ; O2 = 5.17e18 ;
NO2 = 1e11 ; O3 = 1e12 ;
"""

# The same without fixed air: the mixing ratios take the environment's M.
DECAY = """
#EQUATIONS
<D1> A = B : 1e-3 ;
#INITVALUES
A = 2.5e11 ;
"""


@pytest.fixture
def cycle():
    return kinsim.Mechanism(CYCLE, name="cycle.eqn")


def test_the_file_states_its_run_defaults_and_its_air(cycle):
    assert cycle.run_defaults == {"start": 21600.0, "end": 64800.0, "interval": 3600.0, "temperature": 290.0}
    assert cycle.fixed == {"M": 2.46e19, "O2": 5.17e18}
    assert cycle.cfactor == 1.0
    assert kinsim.Mechanism(DECAY).run_defaults == {"start": None, "end": None, "interval": None,
                                                    "temperature": 298.15}


def test_run_defaults_give_the_times_when_none_are_given(cycle):
    r = cycle.run(rtol=1e-8)
    # TSTART, then every DT to TEND; the first row is the initial state.
    assert r.t.tolist() == [21600.0 + 3600.0 * k for k in range(13)]
    assert r["NO2"][0] == 1e11 and r["O3"][0] == 1e12 and r.settings["t0"] == 21600.0
    # TEMP = 290 is the run's temperature: R3's coefficient is ARR2 there.
    assert r.temperature == 290.0
    k = cycle.rate_coefficients(r.t[-1])
    assert k[2] == pytest.approx(3.0e-12 * math.exp(-1500.0 / 290.0), rel=1e-14)


@pytest.mark.parametrize("call, t0, times", [
    (lambda m: m.run([100.0, 200.0]), 0.0, [100.0, 200.0]),
    (lambda m: m.run(t0=30000.0), 30000.0, [30000.0 + 3600.0 * k for k in range(10)] + [64800.0]),
    (lambda m: m.run(t_span=(0.0, 50.0)), 0.0, [0.5 * k for k in range(101)]),
    (lambda m: m.run(t_span=(10.0, 50.0), t_eval=[20.0, 50.0]), 10.0, [20.0, 50.0]),
])
def test_times_given_override_the_run_defaults(cycle, call, t0, times):
    r = call(cycle)
    assert r.settings["t0"] == t0
    assert r.t == pytest.approx(times, rel=1e-15)


def test_a_file_without_run_defaults_needs_times():
    with pytest.raises(TypeError, match="states no TEND"):
        kinsim.Mechanism(DECAY, name="decay.eqn").run()


def test_ppb_is_the_concentration_over_the_air_density_bit_for_bit(cycle):
    times = [21600.0, 30000.0, 64800.0]
    raw = cycle.run(times, rtol=1e-8)
    # The fixed species M is the air; air= names another; initial= moves M.
    for keywords, air, per in [({"units": "ppb"}, 2.46e19, 1e9), ({"units": "ppm"}, 2.46e19, 1e6),
                               ({"units": "ppb", "air": 2.0e19}, 2.0e19, 1e9)]:
        r = cycle.run(times, rtol=1e-8, **keywords)
        assert r.air == air and r.units == keywords["units"]
        assert r.y.tobytes() == (raw.y / air * per).tobytes()
    moved = cycle.run(times, rtol=1e-8, units="ppb", initial={"M": 2.0e19})
    assert moved.air == 2.0e19
    # No fixed air: the environment's M at the pressure and temperature.
    decay = kinsim.Mechanism(DECAY, name="decay.eqn")
    r = decay.run([10.0], units="ppb", pressure=900.0, temperature=280.0)
    assert r.air == decay.air_density(900.0, 280.0)
    assert r.air == pytest.approx(900.0 * 100.0 / (BOLTZMANN * 280.0) * 1e-6, rel=1e-12)
    assert r["A"][0] == decay.run([10.0]).y[0, 0] / r.air * 1e9


def test_ppb_has_the_programs_bits(tmp_path, cycle):
    program = conftest.program("kinsim", "run")
    if program is None:
        pytest.skip("the kinsim program has no run command")
    path = tmp_path / "cycle.eqn"
    path.write_text(CYCLE)
    done = subprocess.run([str(program), "run", str(path), "--units", "ppb", "--rtol", "1e-8", "--pressure", "950",
                           "--date", "2010-06-21", "--lat", "45"], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    lines = [line for line in done.stdout.splitlines() if not line.startswith("#")]
    table = np.array([[float(v) for v in line.split(",")] for line in lines[1:]])
    r = cycle.run(units="ppb", rtol=1e-8, pressure=950.0, date="2010-06-21", lat=45.0)
    assert lines[0].split(",")[1:] == r.species
    assert table[:, 0].tobytes() == r.t.tobytes()
    assert table[:, 1:].tobytes() == r.y.tobytes()


def test_the_place_and_the_date_move_the_sun(cycle):
    # SUN (KPP's, of TIME's hour) is 0 at night and rises with the day.
    noon, midnight = 43200.0, 0.0
    assert cycle.rate_coefficients(midnight)[0] == 0.0 and cycle.rate_coefficients(noon)[0] > 0.0
    # The zenith angle the rates read is of the settings' place and date:
    # at 12:00 UT the sun is high at longitude 0, below the horizon at 180;
    # at midsummer noon at 45 N it stands 45 - 23.44 degrees from the zenith.
    assert math.degrees(cycle.environment(noon)["ZENITH"]) < 90.0
    assert math.degrees(cycle.environment(noon, lon=180.0)["ZENITH"]) > 90.0
    env = cycle.environment(noon, lat=45.0, date="2010-06-21")
    assert math.degrees(env["ZENITH"]) == pytest.approx(45.0 - 23.44, abs=0.5)
    assert cycle.environment(0.0, pressure=500.0)["M"] == pytest.approx(cycle.air_density(1000.0) / 2, rel=1e-15)


@pytest.mark.parametrize("keywords, says", [
    ({"pressure": -1.0}, "pressure"),
    ({"rh": 150.0}, "relative humidity"),
    ({"lat": 95.0}, "latitude"),
    ({"date": "2000-13-01"}, "date must be a date YYYY-MM-DD"),
    ({"date": "1900-01-01"}, "1950-01-01 to 2050-12-31"),
    ({"units": "ppt"}, "units must be 'ppb' or 'ppm'"),
    ({"air": 1e19}, "air is only used with units"),
    ({"units": "ppb", "air": -1.0}, "air density must be positive"),
])
def test_a_bad_environment_is_a_value_error_before_the_run(cycle, keywords, says):
    with pytest.raises(ValueError, match=says):
        cycle.run([1.0], **keywords)


def test_the_environment_round_trips_through_the_record():
    s = kinsim.RunSettings(pressure=950.0, rh=80.0, lat=-33.9, lon=151.2, date="2024-02-29")
    d = s.as_dict()
    assert (d["pressure"], d["rh"], d["lat"], d["lon"], d["date"]) == (950.0, 80.0, -33.9, 151.2, "2024-02-29")
    assert kinsim.RunSettings(**d) == s
    assert kinsim.RunSettings().as_dict()["date"] == "2000-03-20"


@pytest.mark.parametrize("method", ["RODAS5P", "Rodas4", "kaps_Rentrop", "CASH_KARP"])
def test_method_names_in_any_case(method):
    r = kinsim.Mechanism(DECAY).run([100.0], method=method, rtol=1e-8)
    assert r.success and r.method == method.lower()
    assert r.nfev > 0 and r.nfev == r.stats["rhs_evals"] and r.nlu == r.stats["lu_decompositions"]
