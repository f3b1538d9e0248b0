"""Mechanisms from text and files: runs against published and closed-form
values, every setting applied, errors with their places, pickling."""

import math
import pickle
import subprocess

import numpy as np
import pytest

import kinsim

import conftest
from conftest import SOURCE_DIR

MECHANISMS = SOURCE_DIR / "examples" / "mechanisms"

CHAIN = """
#EQUATIONS
<F> A = B : 1.0 ;
<S> B = C : 1000.0 ;
#INITVALUES
A = 1.0 ;
"""


def chain(t, k1=1.0, k2=1000.0):
    a = math.exp(-k1 * t)
    b = k1 / (k2 - k1) * (math.exp(-k1 * t) - math.exp(-k2 * t))
    return [a, b, 1.0 - a - b]


def test_robertson_matches_the_published_reference():
    # The stiff test set's reference solution at t = 40.
    m = kinsim.Mechanism.from_file(MECHANISMS / "robertson.eqn")
    r = m.run([40.0], rtol=1e-10, atol={"A": 1e-14, "B": 1e-20, "C": 1e-14})
    np.testing.assert_allclose(r.y[-1], [0.7158270687193539, 9.185534764557338e-06, 0.2841637457458815],
                               rtol=1e-6)
    assert r.species == ["A", "B", "C"]
    assert r.stats["steps"] > 0 and r.stats["jac_evals"] > 0


def test_chain_from_a_string_matches_its_closed_form():
    m = kinsim.Mechanism(CHAIN, name="chain.eqn")
    times = [0.0, 1e-3, 0.01, 1.0, 3.0]
    r = m.run(times, rtol=1e-10, atol=1e-14)
    np.testing.assert_allclose(r.y, [chain(t) for t in times], rtol=1e-6, atol=1e-12)
    np.testing.assert_array_equal(r.t, times)
    assert r.y[0].tolist() == [1.0, 0.0, 0.0]


def test_a_rate_that_follows_the_sun_runs_as_a_function_of_time():
    # k = 1e-3 SUN is 0 before 4:30 and after 19:30, so A decays only by
    # day: exp(-1e-3 * integral of SUN), the integral by the trapezoid rule
    # on the hour's minutes (SUN from its formula).
    def sun(t):
        h = (t / 3600.0) % 24.0
        if h < 4.5 or h > 19.5:
            return 0.0
        x = (2.0 * h - 24.0) / 15.0
        return (1.0 + math.cos(math.pi * x * abs(x))) / 2.0
    m = kinsim.Mechanism("#EQUATIONS\nA = B : 1e-3*SUN ;\n#INITVALUES\nA = 1.0 ;\n")
    r = m.run([4 * 3600.0, 12 * 3600.0, 24 * 3600.0], rtol=1e-10, atol=1e-14)
    n = 24 * 600
    grid = [24 * 3600.0 * i / n for i in range(n + 1)]
    integral = sum((sun(a) + sun(b)) / 2 * (b - a) for a, b in zip(grid, grid[1:]))
    assert r["A"][0] == 1.0
    assert r["A"][-1] == pytest.approx(math.exp(-1e-3 * integral), rel=1e-6)
    assert 0 < r["A"][-1] < r["A"][1] < 1


def test_settings_reach_the_run():
    m = kinsim.Mechanism(CHAIN)
    # rates by tag, initial values by name
    r = m.run([2.0], rtol=1e-10, atol=1e-14, rates={"F": 0.5, "S": 200.0}, initial={"A": 2.0, "C": 1.0})
    expected = np.array(chain(2.0, 0.5, 200.0)) * 2.0 + [0.0, 0.0, 1.0]
    np.testing.assert_allclose(r.y[-1], expected, rtol=1e-6)
    # the temperature through ARR2: k = A exp(-B / T)
    arr = kinsim.Mechanism("#EQUATIONS\n<D> X = Y : ARR2(1.0e3, 2000.0, TEMP) ;\n#INITVALUES\nX = 1.0 ;\n")
    for temp in (250.0, 300.0):
        r = arr.run([1e-2], temperature=temp, rtol=1e-10, atol=1e-14)
        assert r["X"][-1] == pytest.approx(math.exp(-1e3 * math.exp(-2000.0 / temp) * 1e-2), rel=1e-7)
    # tolerances change the work done
    loose, tight = m.run([3.0], rtol=1e-3), m.run([3.0], rtol=1e-10)
    assert loose.stats["steps"] < tight.stats["steps"]


def test_bad_text_raises_with_every_place():
    text = "#EQUATIONS\n<R1> A = B 1.0 ;\n<R2> B = C : FOO(3) ;\n"
    with pytest.raises(kinsim.MechanismError) as caught:
        kinsim.Mechanism(text, name="bad.eqn")
    err = caught.value
    places = [(d.file, d.line) for d in err.diagnostics]
    assert ("bad.eqn", 2) in places and ("bad.eqn", 3) in places
    assert all(d.severity == "error" for d in err.diagnostics)
    assert str(err.diagnostics[0]).startswith("bad.eqn:2:")
    first = str(err).splitlines()[0]
    assert first.startswith("bad.eqn:2:") and ": error: " in first
    assert "FOO" in str(err)
    assert "^" in err.diagnostics[0].rendered
    again = pickle.loads(pickle.dumps(err))
    assert str(again) == str(err) and [str(d) for d in again.diagnostics] == [str(d) for d in err.diagnostics]


def test_bad_file_names_its_path_and_line(tmp_path):
    path = tmp_path / "broken.eqn"
    path.write_text("#EQUATIONS\nA = B : 1.0\n")
    with pytest.raises(kinsim.MechanismError) as caught:
        kinsim.Mechanism.from_file(path)
    assert str(caught.value).startswith(f"{path}:")
    with pytest.raises(OSError, match="missing.eqn"):
        kinsim.Mechanism.from_file(tmp_path / "missing.eqn")


def test_solver_failure_raises_with_its_status():
    m = kinsim.Mechanism.from_file(MECHANISMS / "robertson.eqn")
    with pytest.raises(kinsim.SolverError) as caught:
        m.run([1.0, 1e5], rtol=1e-12, max_steps=50)
    assert caught.value.status == "too_many_steps"
    assert caught.value.result.status == "too_many_steps"
    r = m.run([1.0, 1e5], rtol=1e-12, max_steps=50, check=False)
    assert not r.ok and len(r.t) < 2


def test_the_methods_go_by_the_command_lines_names():
    m = kinsim.Mechanism(CHAIN)
    times = [0.1, 1.0, 10.0]
    runs = {name: m.run(times, rtol=1e-3, method=name) for name in ("rodas4", "rodas5p", "auto", "automatic")}
    assert runs["rodas4"].stats["steps"] != runs["rodas5p"].stats["steps"]
    # auto at a loose rtol is Rodas4, step for step and bit for bit
    for name in ("auto", "automatic"):
        assert runs[name].stats == runs["rodas4"].stats
        assert runs[name].y.tolist() == runs["rodas4"].y.tolist()


def test_bad_settings_are_value_errors():
    m = kinsim.Mechanism(CHAIN)
    with pytest.raises(ValueError, match="Q"):
        m.run([1.0], initial={"Q": 1.0})
    with pytest.raises(ValueError, match="R9"):
        m.run([1.0], rates={"R9": 1.0})
    with pytest.raises(ValueError, match="increasing"):
        m.run([2.0, 1.0])
    with pytest.raises(ValueError, match="unknown method"):
        m.run([1.0], method="euler")
    # a temperature the coefficients cannot have is the run's own failure
    arr = kinsim.Mechanism("#EQUATIONS\n<D> X = Y : ARR2(1.0e3, 2000.0, TEMP) ;\n#INITVALUES\nX = 1.0 ;\n")
    with pytest.raises(kinsim.SolverError) as caught:
        arr.run([1.0], temperature=-1.0)
    assert caught.value.status == "bad_argument"


def test_mechanism_and_result_pickle():
    m = kinsim.Mechanism.from_file(MECHANISMS / "no_no2_o3.eqn")
    again = pickle.loads(pickle.dumps(m))
    assert again.text == m.text and again.hash == m.hash and again.species == m.species
    assert again.name == m.name
    a, b = m.run([10.0, 100.0], rtol=1e-8), again.run([10.0, 100.0], rtol=1e-8)
    assert a.y.tobytes() == b.y.tobytes()
    r = pickle.loads(pickle.dumps(a))
    assert r.y.tobytes() == a.y.tobytes() and r.species == a.species and r.status == a.status


def test_properties():
    m = kinsim.Mechanism.from_file(MECHANISMS / "no_no2_o3.eqn")
    assert m.tags == ["R1", "R2", "R3"]
    assert m.temperature == 298.15
    assert m.initial["NO2"] == 1e11 and m.initial["NO"] == 0.0
    assert len(m.hash) == 64
    assert m.hash == __import__("hashlib").sha256((MECHANISMS / "no_no2_o3.eqn").read_bytes()).hexdigest()


def test_to_pandas():
    pd = pytest.importorskip("pandas")
    r = kinsim.Mechanism(CHAIN).run([0.5, 1.0])
    frame = r.to_pandas()
    assert isinstance(frame, pd.DataFrame) and list(frame.columns) == ["A", "B", "C"]
    assert frame.loc[1.0, "A"] == r.y[1, 0]


def test_same_bits_as_the_program(tmp_path):
    # kinsim run writes the shortest decimals that read back as the same
    # doubles: the module's run must give exactly those numbers.
    program = conftest.program("kinsim", "run")
    if program is None:
        pytest.skip("the kinsim program has no run command")
    path = MECHANISMS / "no_no2_o3.eqn"
    done = subprocess.run([str(program), "run", str(path), "--to", "100", "--times", "1,10,100", "--rtol", "1e-8",
                           "--temp", "280"], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.strip().splitlines()
    header = lines[0].split(",")
    table = np.array([[float(v) for v in line.split(",")] for line in lines[1:]])
    r = kinsim.Mechanism.from_file(path).run([0.0, 1.0, 10.0, 100.0], rtol=1e-8, temperature=280.0)
    assert header[1:] == r.species
    assert table[:, 1:].tobytes() == r.y.tobytes()
