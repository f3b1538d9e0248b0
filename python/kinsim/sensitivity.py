"""Forward sensitivities of a run: Mechanism.sensitivity and what it returns."""

import numpy as np

from . import _kinsim
from ._settings import settings_record
from .errors import SolverError


class Sensitivities:
    """d ln Y / d ln p of one species Y (or of its integral from t0) along
    each parameter p: a rate coefficient's multiplier, named by its
    reaction's tag, or an initial value, named init(SPECIES).

    parameters: their names; equations: the reactions' equations ("" for an
    initial value); t: the output times; values: one row per time, one
    column per parameter; y and s: the whole state (times x species) and
    dy/dp (times x parameters x species; d y / d ln y0 for an initial
    value). A species at zero has no logarithmic sensitivity: inf or nan.
    """

    def __init__(self, species_name, of, integral, raw, equations):
        self.species_name, self.of, self.integral = species_name, of, integral
        self.status, self.ok = raw["status"], raw["ok"]
        self.message = "" if raw["ok"] else raw["status"]
        self.parameters = list(raw["parameters"])
        self.equations = equations
        self.t, self.y, self.s = raw["t"], raw["y"], raw["s"]
        self.t_reached = float(self.t[-1]) if len(self.t) else float("nan")
        self.steps, self.rejected, self.wall_seconds = raw["steps"], raw["rejected"], raw["wall_seconds"]
        with np.errstate(divide="ignore", invalid="ignore"):
            if integral is not None:
                area = raw["integral"]
                self.values = area[:, 1:] / area[:, :1]
            else:
                self.values = self.s[:, :, of] / self.y[:, of:of + 1]

    def ranked(self, top=10):
        """(parameter, d ln Y / d ln p, equation) at the last time, the
        largest in size first (ties in the file's order); top=None: all."""
        last = self.values[-1]
        order = sorted(range(len(last)), key=lambda d: -abs(last[d]))
        if top is not None:
            order = order[:top]
        return [(self.parameters[d], float(last[d]), self.equations[d]) for d in order]

    def to_pandas(self, series=False):
        """A DataFrame: the parameters ranked at the last time (index the
        parameter, columns sensitivity and equation), or with series=True
        the values at every output time (index time, a column per
        parameter). Needs pandas."""
        import pandas as pd

        if series:
            return pd.DataFrame(self.values, index=pd.Index(self.t, name="time"), columns=self.parameters)
        rows = self.ranked(top=None)
        return pd.DataFrame({"sensitivity": [r[1] for r in rows], "equation": [r[2] for r in rows]},
                            index=pd.Index([r[0] for r in rows], name="parameter"))

    def __repr__(self):
        what = f"integral({self.species_name})" if self.integral is not None else self.species_name
        return f"<Sensitivities of {what}: {len(self.parameters)} parameters, {len(self.t)} times>"


def forward(mechanism, of, at=None, *, integral=False, wrt="rates", times=None, in_error_test=False,
            settings=None, check=True, **keywords):
    """The sensitivities of species `of` to the parameters wrt: reaction
    tags ("R1,R7" or ["R1", "R7"]), "rates" (every reaction, the default),
    "init" (every initial value) or "all". At time at (the run ends there),
    at each of times, or at the file's output times; integral=True: of the
    integral of the species from t0 instead. Each parameter adds a solve
    per stage of every step: every reaction of a small file is cheap.

    The run's settings are Mechanism.run's (keywords or a RunSettings);
    in_error_test=True lets the sensitivities take part in the error test.
    Returns Sensitivities, with the whole state and dy/dp; a run that
    fails raises SolverError unless check=False."""
    if at is not None and (integral or times is not None):
        raise ValueError("give at, or times (and integral), not both")
    names = list(mechanism.species)
    if of not in names:
        raise ValueError(f"of: the mechanism has no variable species {of!r}")
    if not isinstance(wrt, str):
        wrt = ",".join(wrt)
    record = settings_record(settings, keywords, mechanism)
    t0 = record.as_dict()["t0"]
    if at is not None:
        times = [t0, float(at)]
    elif times is None:
        times, record = mechanism._output_times(None, None, None, record, "t0" in keywords)
    place = names.index(of)
    raw = _kinsim.sensitivity(mechanism._handle, [float(t) for t in times], record, wrt,
                              place if integral else None, bool(in_error_test))
    reactions = mechanism.reactions
    equations = [reactions[i].equation if kind == "rate" else "" for kind, i in raw["places"]]
    result = Sensitivities(of, place, place if integral else None, raw, equations)
    if check and not result.ok:
        raise SolverError(result)
    return result


def sensitivity(mechanism, of, at=None, *, series=False, **arguments):
    """Mechanism.sensitivity: forward()'s sensitivities as a DataFrame, the
    parameters ranked by the size of d ln Y / d ln p at the last time
    (index parameter; columns sensitivity and equation), or with
    series=True one row per output time and a column per parameter. Its
    attrs hold the times, the species and the run's steps. The arguments
    are forward()'s: of, at or times, integral, wrt, in_error_test, check,
    and the run's settings."""
    result = forward(mechanism, of, at, **arguments)
    table = result.to_pandas(series=series)
    table.attrs.update({"of": of, "integral": result.integral is not None, "t": result.t, "status": result.status,
                        "steps": result.steps, "rejected": result.rejected})
    return table
