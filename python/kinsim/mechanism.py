"""Reaction mechanisms read from text, and their runs."""

import fnmatch
import hashlib
import os

import numpy as np

from . import _kinsim
from ._progress import model_time_progress
from ._settings import settings_record
from ._times import default_times
from ._units import air_for, mixing_ratio, units_factor
from .errors import MechanismError, SolverError
from .reaction import Reaction, Species
from .result import Result
from .sensitivity import sensitivity as _sensitivity


class Diagnostic:
    """One finding of the reader: file, line, column (1-based), severity
    ("error" or "warning"), message, and rendered (the compiler-style text:
    FILE:LINE:COLUMN: error: message, the line, a caret)."""

    __slots__ = ("file", "line", "column", "severity", "message", "rendered")

    def __init__(self, file, line, column, severity, message, rendered):
        self.file, self.line, self.column = file, line, column
        self.severity, self.message, self.rendered = severity, message, rendered

    def __str__(self):
        return self.rendered.split("\n", 1)[0]

    def __repr__(self):
        return f"Diagnostic({str(self)!r})"

    def __reduce__(self):
        return (Diagnostic, (self.file, self.line, self.column, self.severity, self.message, self.rendered))


def _made(outcome):
    handle, raw, stopped_early, io_error = outcome
    if io_error:
        raise OSError(io_error)
    diagnostics = [Diagnostic(**d) for d in raw]
    if handle is None:
        errors = [d for d in diagnostics if d.severity == "error"]
        text = "".join(d.rendered for d in diagnostics)
        if stopped_early:
            text += "too many errors; the rest of the file was not read\n"
        raise MechanismError(text.rstrip("\n"), errors)
    return handle, [d for d in diagnostics if d.severity == "warning"]


class Mechanism:
    """A reaction mechanism, read and compiled once.

        m = kinsim.Mechanism.from_file("examples/mechanisms/robertson.eqn")
        m = kinsim.Mechanism(text, name="robertson.eqn")
        r = m.run([1.0, 10.0, 40.0], rtol=1e-8, atol=1e-12)

    A text with errors raises MechanismError, whose diagnostics name every
    FILE:LINE:COLUMN; a file that cannot be read raises OSError. A Mechanism
    pickles as its text and name (it is read again where it is unpickled),
    which is how it travels to the workers of a cluster; one read with
    #INCLUDEs pickles as the name and text of every file it read, so it is
    read again the same without them on disk.
    """

    def __init__(self, text, name="<string>"):
        self._handle, self.warnings = _made(_kinsim.parse(text, name))
        self.name = name

    @classmethod
    def from_file(cls, path, include_dirs=()):
        """Reads the file at path; its #INCLUDEs are found next to it, then
        in include_dirs (one directory or a list of them), then in
        KINSIM_MECH_PATH."""
        if isinstance(include_dirs, (str, bytes, os.PathLike)):
            include_dirs = [include_dirs]  # one folder, not one per letter
        self = cls.__new__(cls)
        self._handle, self.warnings = _made(_kinsim.load(os.fsdecode(path), [os.fsdecode(d) for d in include_dirs]))
        self.name = self._handle.file_name
        return self

    @staticmethod
    def from_chemkin(input, thermo=None):
        """A CHEMKIN-II mechanism with its NASA-7 thermo: kinsim.combustion.ChemkinMechanism."""
        from .combustion import from_chemkin
        return from_chemkin(input, thermo)

    @classmethod
    def _from_files(cls, names, texts):
        self = cls.__new__(cls)
        self._handle, self.warnings = _made(_kinsim.parse_files(list(names), list(texts)))
        self.name = self._handle.file_name
        return self

    @classmethod
    def from_sources(cls, sources):
        """Reads again a mechanism from its sources as .sources gives them
        (a list of {"name": ..., "text": ...}, the main file first), without
        the file system: the HDF5 file of a sweep or an ensemble stores them,
        as JSON, in its mechanism_files attribute."""
        sources = list(sources)
        if not sources:
            raise ValueError("sources: at least the main file")
        return cls._from_files([s["name"] for s in sources], [s["text"] for s in sources])

    @property
    def files(self):
        """Every file read: this one first, then its includes in the order read."""
        return self._handle.files

    @property
    def sources(self):
        """Every file read, as {"name": ..., "text": ...}, in the order of files."""
        return [{"name": n, "text": t} for n, t in zip(self._handle.files, self._handle.file_texts)]

    def __reduce__(self):
        files = self._handle.files
        if len(files) > 1:
            return (Mechanism._from_files, (files, self._handle.file_texts))
        return (Mechanism, (self.text, self.name))

    @property
    def text(self):
        return self._handle.text

    @property
    def hash(self):
        """SHA-256 in hex of every file read: names the mechanism in output
        files. A mechanism of one file hashes as its text; one with
        #INCLUDEs as "kinsim sources N" and a line end, then each file's
        text in the order read, each after its length in bytes and a line
        end (the names are left out: the same files elsewhere are the same
        mechanism). `kinsim sweep` writes the same hash."""
        texts = [t.encode("utf-8") for t in self._handle.file_texts]
        if len(texts) == 1:
            return hashlib.sha256(texts[0]).hexdigest()
        digest = hashlib.sha256(f"kinsim sources {len(texts)}\n".encode("ascii"))
        for t in texts:
            digest.update(f"{len(t)}\n".encode("ascii"))
            digest.update(t)
        return digest.hexdigest()

    @property
    def species(self):
        """The variable species (the state), in the order of the file's
        equations: each a kinsim.Species, a str (its name) that also says
        its composition, as #DEFVAR declares it."""
        cached = self.__dict__.get("_species")
        if cached is None:
            variable, _ = self._handle.compositions
            cached = [Species(name, atoms, False) for name, atoms in zip(self._handle.species, variable)]
            self._species = cached
        return list(cached)

    @property
    def fixed_species(self):
        """The fixed species (#DEFFIX, #SETFIX) as kinsim.Species, in order."""
        _, fixed = self._handle.compositions
        return [Species(name, atoms, True) for name, atoms in zip(self._handle.fixed_species, fixed)]

    @property
    def tags(self):
        """The reactions' tags, in file order ("" for an untagged one)."""
        return self._handle.tags

    @property
    def reactions(self):
        """Every reaction as a kinsim.Reaction, in file order."""
        return [Reaction(i, **r) for i, r in enumerate(self._handle.reactions)]

    def reaction(self, tag):
        """The reaction of a tag; KeyError when none has it."""
        for r in self.reactions:
            if r.tag == tag and tag:
                return r
        raise KeyError(f"no reaction has the tag {tag!r}")

    @property
    def temperature(self):
        """TEMP from #INITVALUES or F90_INIT, else 298.15 K."""
        return self._handle.temperature

    @property
    def cfactor(self):
        """CFACTOR from #INITVALUES, else 1: it multiplies every initial value."""
        return self._handle.cfactor

    @property
    def default_atol(self):
        """The absolute tolerance a run takes when given none: 1 for a file in
        molecules cm-3 (one that states an air density: a fixed M or AIR, a
        CFACTOR, or rates that read the air or the MCM's quantities), else
        1e-12; default_atol_reason says which (as kinsim check does)."""
        return self._handle.default_atol[0]

    @property
    def default_atol_reason(self):
        return self._handle.default_atol[1]

    @property
    def fixed(self):
        """The fixed species (#DEFFIX, #SETFIX) and their values."""
        return dict(zip(self._handle.fixed_species, self._handle.fixed_values))

    @property
    def run_defaults(self):
        """What the file's F90_INIT states of a run: {"start": TSTART,
        "end": TEND, "interval": DT, "temperature": TEMP}, None for what it
        leaves out (the temperature is the mechanism's, 298.15 K without
        one). run() takes the times from them when it is given none."""
        return self._handle.run_defaults

    @property
    def initial(self):
        """The file's initial values, by species."""
        return dict(zip(self.species, self._handle.initial_values))

    def environment(self, t=0.0, settings=None, **keywords):
        """The environment's quantities at time t (seconds from 00:00 UT of
        the date) for the settings (pressure, rh, lat, lon, date,
        temperature, define, as run() takes them): M, O2, N2, H2O (molecules
        cm-3), ZENITH (radians) and the MCM's named coefficients, by name."""
        return self._handle.environment(float(t), settings_record(settings, keywords))

    def air_density(self, pressure=1013.25, temperature=None, **keywords):
        """M = p / (k_B T) in molecules cm-3, pressure in hPa, temperature
        in K (default the mechanism's): the value the rates read as M."""
        return self.environment(0.0, pressure=pressure, temperature=temperature, **keywords)["M"]

    def _state(self, y, settings):
        if y is not None:
            return np.asarray(y, dtype=float)
        initial = dict(self.initial)
        initial.update({k: v for k, v in (settings.as_dict()["initial"] or {}).items() if k in initial})
        return np.array([initial[s] for s in self.species], dtype=float)

    def rate_coefficients(self, t=0.0, temperature=None, y=None, settings=None, **keywords):
        """Every reaction's rate coefficient at time t (one number or an
        array of times): its expression at the temperature (default the
        mechanism's) and the environment of the settings, or the value
        rates= gives it, times the multiplier multipliers= gives it; coefficients of the state (RO2) at y, one state
        or one per time (default the initial values). One value per
        reaction, in the order of reactions; one row per time for an
        array t. Fixed reactants are not in them: the rate is k times
        every reactant's concentration, fixed ones included."""
        if temperature is not None:
            keywords["temperature"] = temperature
        record = settings_record(settings, keywords)
        times = np.atleast_1d(np.asarray(t, dtype=float))
        state = self._state(y, record)
        states = np.broadcast_to(state, (times.size, len(self.species))) if state.ndim == 1 else state
        k = self._handle.coefficients(times, np.ascontiguousarray(states), record)
        return k[0] if np.ndim(t) == 0 else k

    def select(self, species):
        """The species of names and globs ("O3", "NO*"; * any run of
        characters, ? one, [...] one of a set), in the order given, a
        glob's matches in the mechanism's order, as the command line's
        --species takes them; a species named twice is kept once. A name or
        a glob that matches no variable species is a ValueError."""
        if isinstance(species, str):
            species = [species]
        chosen = []
        for pattern in species:
            if not isinstance(pattern, str):
                raise TypeError(f"species must be names or patterns (str), found {type(pattern).__name__}")
            found = fnmatch.filter(self.species, pattern) if any(c in pattern for c in "*?[") else (
                [pattern] if pattern in self.species else [])
            if not found:
                raise ValueError(f"species: {pattern!r} matches no variable species of {self.name}")
            chosen += [s for s in found if s not in chosen]
        return chosen

    def __repr__(self):
        return f"Mechanism({self.name!r}: {len(self.species)} species, {len(self.tags)} reactions)"

    def _output_times(self, times, t_span, t_eval, record, t0_given):
        """The output times and the settings with their t0: times as given;
        t_span (t0, t_end) with t_eval, or without it 100 equal intervals
        (as the command line's --to); neither: the file's run defaults."""
        if t_span is not None or t_eval is not None:
            if times is not None:
                raise TypeError("give the output times as times or as t_span and t_eval, not both")
            if t_span is None:
                return np.asarray(t_eval, dtype=float), record
            if len(t_span) != 2:
                raise ValueError("t_span must be (t0, t_end)")
            t0, t1 = float(t_span[0]), float(t_span[1])
            record = record.replace(t0=t0)
            if t_eval is None:
                if not t1 > t0:
                    raise ValueError("t_span: t_end must be after t0")
                return default_times({"start": t0, "end": t1, "interval": None})[1], record
            t_eval = np.asarray(t_eval, dtype=float)
            if t_eval.size and (t_eval[0] < t0 or t_eval[-1] > t1):
                raise ValueError("t_eval must lie within t_span")
            return t_eval, record
        if times is not None:
            return times, record
        defaults = self.run_defaults
        if defaults["end"] is None:
            raise TypeError(f"give the output times: {self.name} states no TEND in F90_INIT")
        if t0_given:
            defaults = dict(defaults, start=record.as_dict()["t0"])
        t0, times = default_times(defaults)
        return times, record.replace(t0=t0)

    sensitivity = _sensitivity

    def run(self, times=None, settings=None, check=True, *, units=None, air=None, species=None, t_span=None,
            t_eval=None, progress=False, **keywords):
        """Integrates from t0 through the output times (increasing, none
        before t0; a time equal to t0 gives the initial state as its row).

        The times: times; or, as solve_ivp takes them, t_span=(t0, t_end)
        with t_eval (without it, 100 equal intervals and both ends, never
        only the two ends); or none, and then the file's F90_INIT gives
        them as it does to the command line: TSTART (or t0), every DT (100
        equal intervals without it) and TEND, the row at the start first.

        The settings are keywords, or a kinsim.RunSettings made of them
        (not both); what is left out keeps the library's default
        (kinsim.RunSettings().as_dict() lists them): t0 (0); rtol (1e-6);
        atol, one number for every species (default_atol) or a dict
        {species: value} (the rest default_atol, or the value of its key
        "*"); temperature, in place of the file's TEMP;
        initial {species: value}, in place of the file's initial values;
        rates {tag: value}, in place of the rate coefficients of the tagged
        reactions; multipliers {tag or glob: factor}, a factor on the
        coefficients of the reactions whose tags they match, which keeps
        their dependence on time and state (a photolysis rate scaled stays
        zero at night; a rate given by rates= is scaled too; a later entry
        wins where two match; a name that matches no tag raises
        ValueError naming it); method ("rodas5p", "rodas4", "kaps_rentrop",
        "cash_karp", in any case); max_steps (1000000); first_step, the
        solver's first trial step (0: estimated); define {quantity:
        expression}, the environment's quantities the rates read (M, O2,
        N2, H2O, ZENITH, KMT01, ...) by expressions of TIME, TEMP and the
        quantities before each, in order; linear, how the Jacobian is
        stored and factorised: "dense", "band", "sparse" or "auto" (dense
        for small mechanisms, else the cheapest for the pattern); the
        result's linear says which ran; the environment as the command
        line's options give it: pressure (hPa, 1013.25), rh (percent, 50),
        lat and lon (degrees, 0), date ("YYYY-MM-DD", "2000-03-20"). A
        setting out of range raises ValueError naming it, before anything
        runs.

        units "ppb" or "ppm" gives y in mixing ratios: each concentration
        divided by the air density, then times 1e9 or 1e6, as the command
        line's --units writes them (the same bits); the air is air=
        (molecules cm-3), else the fixed species M or AIR, else the
        environment's M at the run's pressure and temperature (result.air
        says which value). species (names and globs, "NO*") chooses the
        columns of y; the result keeps the whole state for its rates and
        budgets.

        progress: True for a tqdm bar in model time (when tqdm is
        installed), a callable given the model time reached about every
        0.1 s of wall time and at the end, or False (default) for none,
        which adds nothing to the run. The GIL is released while the solver
        runs. A run that fails raises SolverError (with the rows reached)
        unless check=False.
        """
        factor = units_factor(units)
        if air is not None and factor is None:
            raise ValueError("air is only used with units")
        record = settings_record(settings, keywords, self)
        times, record = self._output_times(times, t_span, t_eval, record, "t0" in keywords)
        columns = self.species if species is None else self.select(species)
        air = air_for(self, record, air) if factor is not None else None
        report, close = model_time_progress(progress, record.as_dict()["t0"], np.asarray(times, dtype=float),
                                            os.path.basename(self.name))
        try:
            raw = self._handle.run(times, record, report)
        finally:
            close()
        result = Result.of_run(self, record, raw, columns, units, air)
        if check and not result.ok:
            raise SolverError(result)
        return result
