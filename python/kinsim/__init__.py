"""kinsim: stiff chemical kinetics in Python.

    import kinsim
    m = kinsim.Mechanism.from_file("examples/mechanisms/robertson.eqn")
    r = m.run([0.4, 4.0, 40.0], rtol=1e-8)            # r.t, r.y, r.species, r.stats
    r = m.run(units="ppb", species=["O3", "NO*"])      # the file's F90_INIT times, in mixing ratios
    r.budget("O3"), r.rates(), r.save("run.nc")        # production and loss by reaction; a file
    e = kinsim.ensemble(m, [{"temperature": T} for T in temps], times, threads=8)
    r = kinsim.solve(fun, (0, 40), y0, t_eval=times, jac=jac)   # callables, as solve_ivp takes them

The integration runs in C++ with the GIL released; it is taken back only to
call the model's own Python functions. kinsim.distributed runs ensembles
on a dask.distributed cluster.
"""

import numpy as np

from . import _kinsim
from . import combustion
from .budget import Budget
from .ensemble import EnsembleResult, ensemble
from .errors import KinsimError, MechanismError, SolverError
from .mechanism import Diagnostic, Mechanism
from .reaction import Reaction, Species
from .result import Result

RunSettings = _kinsim.RunSettings
__version__ = _kinsim.__version__

__all__ = ["Mechanism", "Diagnostic", "Reaction", "Species", "Result", "Budget", "EnsembleResult", "RunSettings", "ensemble",
           "solve", "KinsimError", "MechanismError", "SolverError", "__version__"]


def _component_names(names, n):
    """names checked before anything runs: one distinct str per component,
    so that result[name] and to_pandas() find each column."""
    if isinstance(names, str):
        raise TypeError(f"names must be a sequence of {n} str, found one str")
    names = list(names)
    if len(names) != n:
        raise ValueError(f"names must give one name per component of y0 ({n}), found {len(names)}")
    for i, name in enumerate(names):
        if not isinstance(name, str):
            raise TypeError(f"names[{i}] must be a str, found {type(name).__name__}")
    if len(set(names)) != n:
        raise ValueError("names must be distinct")
    return names


def _with_args(f, args):
    """f(t, y, *args) as a callable of (t, y), keeping solve_ivp's event
    attributes (terminal, direction)."""
    if f is None or not args:
        return f

    def bound(t, y):
        return f(t, y, *args)

    for name in ("terminal", "direction"):
        if hasattr(f, name):
            setattr(bound, name, getattr(f, name))
    return bound


def solve(fun, t_span, y0, t_eval=None, jac=None, rtol=1e-6, atol=1e-10, method="rodas5p",
          first_step=0.0, max_step=0.0, max_steps=100000, autonomous=False, names=None, check=True,
          events=None, dense_output=False, args=None):
    """Integrates y' = fun(t, y) from t_span[0] through the times t_eval
    (default: t_span[1] only) with the library's solver.

    fun(t, y) returns dy/dt as n numbers; jac(t, y), when given, the n x n
    Jacobian d(dy/dt)/dy (else it is formed by finite differences). y in the
    result has one row per output time (unlike solve_ivp's one row per
    component). atol is one number or one per component. method is
    "rodas5p" (default), "rodas4", "kaps_rentrop" or "cash_karp".
    autonomous=True declares that fun does not depend on t, which saves the
    difference quotient in t that each step otherwise takes. With
    check=True a failed integration raises SolverError, which carries the
    status and the partial result; with check=False it is returned.

    As solve_ivp takes them: args, a tuple passed after (t, y) to fun, jac
    and every event; events, a callable event(t, y) -> number or a list of
    them, each crossing of zero located on the steps' continuous extension
    (to about 4 ulp of t), with the optional attributes terminal (True:
    stop at the first crossing; status "event_stop") and direction (> 0
    rising crossings only, < 0 falling only); the result's t_events and
    y_events hold, per event, the times and the states (one row each) of
    its crossings (the first 10,000 of a solve). dense_output=True gives
    the result a sol: sol(t) is the state at any t of the span reached, n
    values for a number and one row per time for a sequence (as y, not
    solve_ivp's transpose), from every accepted step's own continuous
    extension, which the output rows come from too.
    """
    if names is not None:
        names = _component_names(names, np.size(y0))
    if args is not None:
        if not isinstance(args, (tuple, list)):
            raise TypeError(f"args must be a tuple, found {type(args).__name__}")
        args = tuple(args)
    if events is not None and callable(events):
        events = [events]
    if events is not None:
        events = [_with_args(e, args) for e in events]
    raw = _kinsim.solve(_with_args(fun, args), tuple(t_span), y0, t_eval, _with_args(jac, args), rtol, atol, method,
                        first_step, max_step, max_steps, autonomous, events, bool(dense_output))
    n = raw["y"].shape[1]
    result = Result(raw["t"], raw["y"], names if names is not None else [f"y{i}" for i in range(n)],
                    raw["status"], raw["message"], raw["t_reached"], raw["stats"])
    result.t_events = raw["t_events"] if events is not None else None
    result.y_events = raw["y_events"] if events is not None else None
    result.sol = raw["sol"]
    if check and not result.ok:
        raise SolverError(result)
    return result
