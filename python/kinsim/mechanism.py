"""Reaction mechanisms read from text, and their runs."""

import hashlib
import os

from . import _kinsim
from ._settings import settings_record
from .errors import MechanismError, SolverError
from .result import Result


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
        return self._handle.species

    @property
    def tags(self):
        """The reactions' tags, in file order ("" for an untagged one)."""
        return self._handle.tags

    @property
    def temperature(self):
        return self._handle.temperature

    @property
    def initial(self):
        """The file's initial values, by species."""
        return dict(zip(self.species, self._handle.initial_values))

    def __repr__(self):
        return f"Mechanism({self.name!r}: {len(self.species)} species, {len(self.tags)} reactions)"

    def run(self, times, settings=None, check=True, **keywords):
        """Integrates from t0 through the output times (increasing, none
        before t0; a time equal to t0 gives the initial state as its row).

        The settings are keywords, or a kinsim.RunSettings made of them
        (not both); what is left out keeps the library's default
        (kinsim.RunSettings().as_dict() lists them): t0 (0); rtol (1e-6);
        atol, one number for every species (1e-12) or a dict {species:
        value} (the rest 1e-12); temperature, in place of the file's TEMP;
        initial {species: value}, in place of the file's initial values;
        rates {tag: value}, in place of the rate coefficients of the tagged
        reactions; method ("rodas5p", "rodas4", "kaps_rentrop",
        "cash_karp"); max_steps (1000000); first_step, the solver's first
        trial step (0: estimated); define {quantity: expression}, the
        environment's quantities the rates read (M, O2, N2, H2O, ZENITH,
        KMT01, ...) by expressions of TIME, TEMP and the quantities before
        each, in order; linear, how the Jacobian is stored and factorised:
        "dense", "band", "sparse" or "auto" (dense for small mechanisms,
        else the cheapest for the pattern); the result's linear says which
        ran. A setting out of range raises ValueError naming it, before
        anything runs. The GIL is released while the solver runs. A run
        that fails raises SolverError (with the rows reached) unless
        check=False.
        """
        raw = self._handle.run(times, settings_record(settings, keywords))
        result = Result(raw["t"], raw["y"], self.species, raw["status"], raw["message"], raw["t_reached"],
                        raw["stats"])
        result.linear = raw["linear"]
        if check and not result.ok:
            raise SolverError(result)
        return result
