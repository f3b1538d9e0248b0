"""kinsim.RunSettings: the settings of a run as one record made in C++ with
the library's defaults, taken by Mechanism.run and kinsim.ensemble in place
of keywords, with the same bits."""

import pickle

import pytest

import kinsim

from conftest import SOURCE_DIR

ROBERTSON = SOURCE_DIR / "examples" / "mechanisms" / "robertson.eqn"
GIVEN = {"t0": 0.5, "rtol": 1e-9, "atol": {"B": 1e-14}, "temperature": 310.0, "initial": {"A": 0.9},
         "rates": {"R1": 0.05}, "multipliers": {"R*": 2.0, "R3": 0.5}, "method": "rodas4", "max_steps": 5000,
         "first_step": 1e-6, "define": {"M": "2.5e19"},
         "linear": "dense", "pressure": 950.0, "rh": 70.0, "lat": 40.0, "lon": -3.5, "date": "2012-07-01"}


@pytest.fixture(scope="module")
def robertson():
    return kinsim.Mechanism.from_file(ROBERTSON)


def test_a_record_reads_back_every_setting_it_was_given():
    record = kinsim.RunSettings(**GIVEN)
    assert record.as_dict() == GIVEN
    assert kinsim.RunSettings(**record.as_dict()) == record
    assert pickle.loads(pickle.dumps(record)) == record
    assert record.replace(rtol=1e-5).as_dict() == dict(GIVEN, rtol=1e-5)
    assert kinsim.RunSettings() != record and set(kinsim.RunSettings().as_dict()) == set(GIVEN)


def test_a_record_runs_as_its_keywords_do(robertson):
    times = [1.0, 10.0, 40.0]
    keywords = dict(GIVEN, define=None)  # robertson's rates read no quantity
    by_keywords = robertson.run(times, **keywords)
    by_record = robertson.run(times, kinsim.RunSettings(**keywords))
    assert by_record.y.tobytes() == by_keywords.y.tobytes() and by_record.stats == by_keywords.stats
    assert by_record.linear == "dense"
    # the defaults are the record's: no keyword is the same as an empty record
    assert robertson.run(times).y.tobytes() == robertson.run(times, kinsim.RunSettings()).y.tobytes()
    e = kinsim.ensemble(robertson, [{}, {"rtol": 1e-7}], times, settings=kinsim.RunSettings(**keywords),
                        progress=False)
    assert e.y[0].tobytes() == by_keywords.y.tobytes()
    assert e.settings == dict(kinsim.RunSettings(**keywords).as_dict(), times=times)


@pytest.mark.parametrize("call, error, message", [
    (lambda m: m.run([1.0], kinsim.RunSettings(), rtol=1e-8), TypeError, "not both: rtol"),
    (lambda m: m.run([1.0], {"rtol": 1e-8}), TypeError, "settings must be a kinsim.RunSettings, found dict"),
    (lambda m: kinsim.RunSettings(rtl=1e-8, tol=1), TypeError, "unknown setting(s): rtl, tol"),
    (lambda m: kinsim.RunSettings(method="euler"), ValueError, "unknown method 'euler'"),
    (lambda m: kinsim.RunSettings(linear="lu"), ValueError, "linear must be 'dense', 'band', 'sparse' or 'auto'"),
    (lambda m: kinsim.RunSettings(rtol=None), TypeError, "rtol must be a number, found NoneType"),
    (lambda m: kinsim.ensemble(m, [{}], [1.0], progress=False, settings=kinsim.RunSettings(), t0=1), TypeError,
     "not both: t0"),
])
def test_a_setting_given_wrongly_is_named(robertson, call, error, message):
    with pytest.raises(error) as caught:
        call(robertson)
    assert message in str(caught.value)


def test_an_atol_dict_leaves_the_species_it_does_not_name_at_the_files_default(tmp_path):
    from test_chemistry_settings import CYCLE
    path = tmp_path / "cycle.eqn"
    path.write_text(CYCLE)
    cycle = kinsim.Mechanism.from_file(path)
    assert cycle.default_atol == 1.0  # molecules cm-3: far from the record's 1e-12
    named = cycle.run(atol={"O": 1e-3})
    assert named.settings["atol"] == {"*": 1.0, "O": 1e-3}
    # the same run as the default given by hand for the rest, as --atol 1,O=1e-3 gives it
    by_hand = cycle.run(atol={"*": 1.0, "O": 1e-3})
    assert named.y.tobytes() == by_hand.y.tobytes() and named.stats == by_hand.stats
    # and not the run at the record's own 1e-12 for the rest
    plain = cycle.run(atol={"*": 1e-12, "O": 1e-3})
    assert plain.settings["atol"] == {"O": 1e-3} and plain.stats["steps"] != named.stats["steps"]
    # an ensemble's case dict reads "*" the same way
    case = kinsim.ensemble(cycle, [{"atol": {"*": 1.0, "O": 1e-3}}], named.t, threads=1, progress=False,
                           t0=named.settings["t0"])
    assert case.y[0].tobytes() == named.y.tobytes()
