"""Combustion: CHEMKIN-II mechanisms with NASA-7 thermodynamics and the
ignition of closed adiabatic reactors.

    m = kinsim.Mechanism.from_chemkin("gri30.inp", thermo="gri30_thermo.dat")
    ig = kinsim.combustion.Reactor(m, "cp").ignite(T=1400, P=101325, X="CH4:1, O2:2, N2:7.52")
    ig.delay, ig.delay_plus_400, ig.result.t, ig.result["T"], ig.equilibrium["T"]
    table = kinsim.combustion.ignition_delays(m, T=[1200, 1400], P=[101325, 1013250], X=..., threads=0)

The state of a reactor is the temperature and the mass fractions: a result's
columns are "T" and then every species (mass fractions). A reader's error is
a MechanismError whose message is FILE:LINE:COLUMN: message; a file that
cannot be read an OSError.
"""

import itertools
import os

import numpy as np

from . import _kinsim
from .errors import MechanismError, SolverError
from .result import Result


class ChemkinMechanism:
    """A CHEMKIN-II mechanism and its thermodynamics, read once."""

    def __init__(self, handle, name):
        self._handle = handle
        self.name = name

    @classmethod
    def read(cls, input, thermo=None):
        path = os.fsdecode(input)
        handle, message, line = _kinsim.read_chemkin(path, None if thermo is None else os.fsdecode(thermo))
        if handle is None:
            if line == 0:
                raise OSError(message)
            raise MechanismError(message, [[message]])
        return cls(handle, path)

    @property
    def species(self):
        return self._handle.species

    @property
    def elements(self):
        return self._handle.elements

    @property
    def molar_masses(self):
        """kg/mol, per species."""
        return self._handle.molar_masses

    @property
    def reaction_count(self):
        return self._handle.reaction_count

    def ignite(self, T, P, X, reactor="cp", **settings):
        """Reactor(self, reactor).ignite(T=T, P=P, X=X, ...)."""
        return Reactor(self, reactor).ignite(T=T, P=P, X=X, **settings)


def from_chemkin(input, thermo=None):
    """Reads a CHEMKIN-II input (ELEMENTS, SPECIES, THERMO, REACTIONS), its
    THERMO section replacing entries of the separate thermo file."""
    return ChemkinMechanism.read(input, thermo)


class Ignition:
    """One ignition: delay (s, at the largest dT/dt; 0 when there was none),
    max_rate (K/s there), delay_plus_400 (s, first T = T0 + 400 K; None when
    never reached), result (a Result: columns "T" and the mass fractions at
    the output times) and equilibrium (of the end state's h and P: "T",
    "X", "converged", "max_dX", its largest distance from the end state)."""

    def __init__(self, raw, columns):
        self.delay = raw["delay"]
        self.max_rate = raw["max_rate"]
        self.delay_plus_400 = raw["delay_plus_400"] if raw["delay_plus_400"] >= 0 else None
        rows = raw["outputs"]
        self.result = Result(raw["t"][:rows], raw["y"][:rows], columns, raw["status"], raw["message"],
                             raw["t_reached"], raw["stats"])
        self.result.units = "K and mass fractions"
        self.equilibrium = raw.get("equilibrium")

    def __repr__(self):
        return f"Ignition(delay={self.delay!r}, delay_plus_400={self.delay_plus_400!r})"


def _check(status, message, t_reached, result=None):
    if status not in ("success", "event_stop", "observer_stop"):
        raise SolverError(result if result is not None else Result([], np.empty((0, 0)), [], status, message,
                                                                   t_reached, {}))


class Reactor:
    """A closed ideal-gas reactor of a ChemkinMechanism: adiabatic at constant
    pressure ("cp") or constant volume ("cv"), or "isothermal" at constant
    volume."""

    def __init__(self, mechanism, reactor="cp"):
        if not isinstance(mechanism, ChemkinMechanism):
            raise TypeError(f"mechanism must be a ChemkinMechanism, found {type(mechanism).__name__}")
        if reactor not in ("cp", "cv", "isothermal"):
            raise ValueError(f"reactor must be 'cp', 'cv' or 'isothermal', not {reactor!r}")
        self.mechanism = mechanism
        self.reactor = reactor

    def ignite(self, T, P, X, t_end=1.0, rtol=1e-8, method="rodas5p", t_eval=None):
        """Integrates from T (K), P (Pa) and mole fractions X ("CH4:1, O2:2"
        or {"CH4": 1, "O2": 2}) to t_end, or through the times t_eval (the
        last is the end); raises SolverError when the integration fails."""
        if t_eval is not None:
            t_eval = [float(t) for t in t_eval]
            if not t_eval:
                raise ValueError("t_eval must hold at least one time")
            t_end = t_eval[-1]
        raw = _kinsim.ignite(self.mechanism._handle, float(T), float(P), X, self.reactor, float(t_end), float(rtol),
                             method, t_eval)
        ignition = Ignition(raw, ["T"] + list(self.mechanism.species))
        _check(raw["status"], raw["message"], raw["t_reached"], ignition.result)
        return ignition


def ignition_delays(mechanism, T, P, X, reactor="cp", t_end=1.0, rtol=1e-8, method="rodas5p", threads=0):
    """The ignition delay of every temperature in T at every pressure in P
    (an ensemble, on threads threads, 0: every core), the same for any
    number of threads. Returns a dict of arrays, one entry per case,
    temperatures first: "T", "P", "delay", "delay_plus_400" (NaN where never
    reached), "max_rate", "T_end", "steps"."""
    if not isinstance(mechanism, ChemkinMechanism):
        raise TypeError(f"mechanism must be a ChemkinMechanism, found {type(mechanism).__name__}")
    temperatures = np.atleast_1d(np.asarray(T, dtype=float))
    pressures = np.atleast_1d(np.asarray(P, dtype=float))
    cases = [(t, p) for p, t in itertools.product(pressures, temperatures)]
    rows = _kinsim.ignite_many(mechanism._handle, [c[0] for c in cases], [c[1] for c in cases], X, reactor,
                               float(t_end), float(rtol), method, int(threads))
    for row in rows:
        _check(row["status"], row["message"], row["t_reached"])
    return {
        "T": np.array([c[0] for c in cases]),
        "P": np.array([c[1] for c in cases]),
        "delay": np.array([r["delay"] for r in rows]),
        "delay_plus_400": np.array([r["delay_plus_400"] if r["delay_plus_400"] >= 0 else np.nan for r in rows]),
        "max_rate": np.array([r["max_rate"] for r in rows]),
        "T_end": np.array([r["T_end"] for r in rows]),
        "steps": np.array([r["stats"]["accepted"] for r in rows]),
    }
