"""Many runs of one mechanism on a pool of threads."""

import os

import numpy as np

from . import _kinsim, output
from ._columns import case_columns
from .result import OK_STATUSES, Result

# The settings every case shares, with their defaults (as Mechanism.run).
SHARED_DEFAULTS = {"t0": 0.0, "rtol": 1e-6, "atol": 1e-12, "temperature": None, "initial": None, "rates": None,
                   "method": "rodas5p", "max_steps": 1000000, "first_step": 0.0, "define": None}
CASE_KEYS = ("temperature", "initial", "rates", "rtol", "atol")


class EnsembleResult:
    """The runs of an ensemble, in case order.

    t (output times), y (cases x times x species; NaN where a run did not
    reach a row), species, cases (as given), status and message per case,
    t_reached, rows (rows reached), stats (one dict per case), ok (a bool
    array), the shared settings, and the mechanism's text, name and hash,
    and mechanism_sources: every file it was read from, as
    Mechanism.sources gives them (Mechanism.from_sources reads them again).
    result[i] is case i as a Result; final is y[:, -1, :].
    EnsembleResults pickle.
    """

    def __init__(self, mechanism_text, mechanism_name, mechanism_hash, species, cases, t, y, outcomes, settings,
                 version):
        self.mechanism_text = mechanism_text
        self.mechanism_name = mechanism_name
        self.mechanism_hash = mechanism_hash
        self.species = list(species)
        self.cases = list(cases)
        self.t = np.asarray(t, dtype=float)
        self.y = np.asarray(y, dtype=float)
        self.status = [o["status"] for o in outcomes]
        self.message = [o["message"] for o in outcomes]
        self.t_reached = np.array([o["t_reached"] for o in outcomes], dtype=float)
        self.rows = np.array([o["rows"] for o in outcomes], dtype=np.int64)
        self.stats = [dict(o["stats"]) for o in outcomes]
        self.settings = dict(settings)
        self.version = version
        self.mechanism_sources = [{"name": mechanism_name, "text": mechanism_text}]

    @property
    def ok(self):
        return np.array([s in OK_STATUSES for s in self.status], dtype=bool)

    @property
    def final(self):
        return self.y[:, -1, :]

    def __len__(self):
        return len(self.cases)

    def __getitem__(self, i):
        rows = int(self.rows[i])
        return Result(self.t[:rows], self.y[i, :rows, :], self.species, self.status[i], self.message[i],
                      float(self.t_reached[i]), self.stats[i])

    def __iter__(self):
        return (self[i] for i in range(len(self)))

    def to_pandas(self):
        """One row per case and output time: case, the case's settings,
        status, time, then the species (NaN where not reached)."""
        import pandas as pd

        cases, times = len(self.cases), len(self.t)
        frame = {"case": np.repeat(np.arange(cases), times)}
        for name, values in case_columns(self.cases).items():
            frame[name] = np.repeat(np.array(values, dtype=object), times)
        frame["status"] = np.repeat(np.array(self.status, dtype=object), times)
        frame["time"] = np.tile(self.t, cases)
        for k, name in enumerate(self.species):
            frame[name] = self.y[:, :, k].reshape(-1)
        return pd.DataFrame(frame)

    def save(self, path):
        """Writes the ensemble to path: CSV (.csv) or HDF5 (.h5, .hdf5),
        with the mechanism, its hash, the settings and the version."""
        output.save(self, path)

    def __repr__(self):
        return f"EnsembleResult({len(self)} cases, {int(self.ok.sum())} ok, {len(self.t)} times)"


def shared_settings(times, **settings):
    unknown = set(settings) - set(SHARED_DEFAULTS)
    if unknown:
        raise TypeError(f"unknown setting(s): {', '.join(sorted(unknown))}")
    merged = dict(SHARED_DEFAULTS, **settings)
    merged["times"] = [float(t) for t in np.asarray(times, dtype=float).reshape(-1)]
    return merged


def check_cases(cases):
    cases = list(cases)
    for i, case in enumerate(cases):
        if not isinstance(case, dict):
            raise TypeError(f"case {i} is not a dict")
        unknown = set(case) - set(CASE_KEYS)
        if unknown:
            raise ValueError(f"case {i}: unknown key(s) {', '.join(sorted(unknown))}: "
                             f"temperature, initial, rates, rtol or atol")
    return cases


def shared_values(settings):
    """The shared settings but the times, in the order the extension takes
    them; it converts each and names the one it cannot."""
    return tuple(settings[name] for name in SHARED_DEFAULTS)


def check_shared(mechanism, settings, threads):
    """Raises ValueError naming each shared setting (or threads) out of
    range, as the run itself would, before any case is sent to run."""
    s = settings
    mechanism._handle.check(s["times"], *shared_values(s), threads)


def run_cases(mechanism, cases, settings, threads, progress):
    """Runs the cases in this process; returns (t, y, outcomes)."""
    s = settings
    raw = mechanism._handle.ensemble(cases, s["times"], *shared_values(s), threads, progress)
    return raw["t"], raw["y"], raw["outcomes"]


def make_result(mechanism, cases, settings, t, y, outcomes):
    result = EnsembleResult(mechanism.text, mechanism.name, mechanism.hash, mechanism.species, cases, t, y, outcomes,
                            settings, _kinsim.__version__)
    result.mechanism_sources = mechanism.sources
    return result


class _Bar:
    """A tqdm bar fed with the pool's (done, count) reports."""

    def __init__(self, count, desc):
        from tqdm import tqdm

        self.bar = tqdm(total=count, desc=desc, unit="run")
        self.shown = 0

    def __call__(self, done, count):
        self.bar.update(done - self.shown)
        self.shown = done

    def close(self):
        self.bar.close()


def progress_reporter(progress, count, desc):
    """A callable for progress (True: a tqdm bar when tqdm is installed;
    a callable is used as it is; None or False: none) and its closer."""
    if callable(progress):
        return progress, lambda: None
    if progress:
        try:
            bar = _Bar(count, desc)
        except ImportError:
            return None, lambda: None
        return bar, bar.close
    return None, lambda: None


def ensemble(mechanism, cases, times, threads=None, progress=True, **settings):
    """Runs every case of mechanism on `threads` threads (default: one per
    core; else 1 to 4096), one solver per thread, and returns an
    EnsembleResult in case order.

    cases is a sequence of dicts, each with any of: temperature, initial
    {species: value}, rates {tag: value}, rtol, atol (a number or {species:
    value}); what a case leaves out comes from the shared settings (t0,
    rtol, atol, temperature, initial, rates, method, max_steps, first_step,
    define, as for Mechanism.run) and then from the file. A shared setting out of
    range raises ValueError naming it, before anything runs. The results are the same bits
    for any thread count. A case that fails keeps its status and message in
    its row; the others run on. progress: a tqdm bar (when tqdm is
    installed), False for none, or a callable(done, count).
    """
    cases = check_cases(cases)
    shared = shared_settings(times, **settings)
    report, close = progress_reporter(progress, len(cases), os.path.basename(mechanism.name))
    try:
        t, y, outcomes = run_cases(mechanism, cases, shared, threads, report)
    finally:
        close()
    return make_result(mechanism, cases, shared, t, y, outcomes)
