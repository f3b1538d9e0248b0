"""Many runs of one mechanism on a pool of threads."""

import json
import os

import numpy as np

from . import _kinsim, output
from ._columns import case_columns
from ._settings import settings_record
from .result import OK_STATUSES, Result

CASE_KEYS = ("temperature", "initial", "rates", "multipliers", "rtol", "atol")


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
                 version, mechanism_files=()):
        self.mechanism_text = mechanism_text
        self.mechanism_files = list(mechanism_files)  # every file read, which save() never writes over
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

    def to_xarray(self):
        """An xarray Dataset laid out as the netCDF file save("x.nc")
        writes: concentration(case, time, species), per case status,
        message, t_reached, rows, stats_<name> and each case setting (NaN
        where a case does not set it), the provenance as attributes."""
        import xarray as xr

        per_case = {"status": self.status, "message": self.message, "t_reached": self.t_reached, "rows": self.rows}
        per_case.update({f"stats_{name}": np.array([s[name] for s in self.stats], dtype=np.int64)
                         for name in (self.stats[0] if self.stats else {})})
        per_case.update({name: np.array([np.nan if v is None else float(v) for v in values])
                         for name, values in case_columns(self.cases).items()})
        data = {name: ("case", np.asarray(values)) for name, values in per_case.items()}
        data["concentration"] = (("case", "time", "species"), self.y, {"units": "cm-3"})
        return xr.Dataset(data, coords={"time": ("time", self.t, {"units": "s"}), "species": self.species},
                          attrs={"Conventions": "CF-1.8", "title": f"kinsim sweep of {self.mechanism_name}",
                                 "source": f"kinsim {self.version}", "mechanism": self.mechanism_text,
                                 "mechanism_files": json.dumps(self.mechanism_sources, ensure_ascii=False),
                                 "mechanism_name": self.mechanism_name, "mechanism_sha256": self.mechanism_hash,
                                 "settings": output.settings_json(self), "kinsim_version": self.version})

    def save(self, path):
        """Writes the ensemble to path by the writers of `kinsim sweep`:
        CSV (.csv), HDF5 (.h5, .hdf5) or netCDF-4 with the CF conventions
        (.nc), with the mechanism, its hash, the settings and the version.
        A file the mechanism was read from, or another name, raises
        ValueError; a file another kinsim is writing raises OSError."""
        output.save(self, path)

    def __repr__(self):
        return f"EnsembleResult({len(self)} cases, {int(self.ok.sum())} ok, {len(self.t)} times)"


def shared_settings(times, settings=None, mechanism=None, **keywords):
    """The settings every case shares, as a plain dict (it travels to a
    cluster's workers and into the files as JSON): each setting of a
    RunSettings, its defaults the library's, and the output times."""
    shared = settings_record(settings, keywords, mechanism).as_dict()
    shared["times"] = [float(t) for t in np.asarray(times, dtype=float).reshape(-1)]
    return shared


def check_cases(cases):
    cases = list(cases)
    for i, case in enumerate(cases):
        if not isinstance(case, dict):
            raise TypeError(f"case {i} is not a dict")
        unknown = set(case) - set(CASE_KEYS)
        if unknown:
            raise ValueError(f"case {i}: unknown key(s) {', '.join(sorted(unknown))}: "
                             f"temperature, initial, rates, multipliers, rtol or atol")
    return cases


def shared_record(settings):
    """The shared settings but the times, as the RunSettings they came from."""
    return _kinsim.RunSettings(**{name: value for name, value in settings.items() if name != "times"})


def check_shared(mechanism, settings, threads):
    """Raises ValueError naming each shared setting (or threads) out of
    range, as the run itself would, before any case is sent to run."""
    mechanism._handle.check(settings["times"], shared_record(settings), threads)


def run_cases(mechanism, cases, settings, threads, progress, species=None):
    """Runs the cases in this process; returns (t, y, outcomes), y of the
    species chosen (None: every one) alone."""
    columns = None if species is None else [mechanism.species.index(s) for s in species]
    raw = mechanism._handle.ensemble(cases, settings["times"], shared_record(settings), threads, progress, columns)
    return raw["t"], raw["y"], raw["outcomes"]


def make_result(mechanism, cases, settings, t, y, outcomes, species=None):
    species = mechanism.species if species is None else species
    result = EnsembleResult(mechanism.text, mechanism.name, mechanism.hash, species, cases, t, y, outcomes,
                            settings, _kinsim.__version__, mechanism.files)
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


def ensemble(mechanism, cases, times, threads=None, progress=True, settings=None, species=None, **keywords):
    """Runs every case of mechanism on `threads` threads (default: one per
    core; else 1 to 4096), one solver per thread, and returns an
    EnsembleResult in case order.

    cases is a sequence of dicts, each with any of: temperature, initial
    {species: value}, rates {tag: value}, multipliers {tag or glob:
    factor} (after the shared ones, a later entry winning), rtol, atol (a number or {species:
    value}); what a case leaves out comes from the shared settings
    (keywords or a kinsim.RunSettings, as for Mechanism.run) and then from
    the file. A shared setting out of
    range raises ValueError naming it, before anything runs. The results are the same bits
    for any thread count. A case that fails keeps its status and message in
    its row; the others run on. progress: a tqdm bar (when tqdm is
    installed), False for none, or a callable(done, count). species (names
    and globs, as Mechanism.select takes them) keeps only those columns:
    the ensemble holds, and saves, cases x times x those values alone.
    """
    cases = check_cases(cases)
    chosen = None if species is None else mechanism.select(species)
    shared = shared_settings(times, settings, mechanism, **keywords)
    report, close = progress_reporter(progress, len(cases), os.path.basename(mechanism.name))
    try:
        t, y, outcomes = run_cases(mechanism, cases, shared, threads, report, chosen)
    finally:
        close()
    return make_result(mechanism, cases, shared, t, y, outcomes, chosen)
