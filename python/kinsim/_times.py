"""The output times a run takes when the caller gives none: the file's
TSTART, TEND and DT (#INLINE F90_INIT), made as the command line makes
them (cli/src/options.cpp), so that both give the same rows."""

import numpy as np


def default_times(run_defaults):
    """(t0, times): the row at t0 first, then every DT from it (100 equal
    intervals without DT), TEND last."""
    t0 = run_defaults["start"] if run_defaults["start"] is not None else 0.0
    t1 = run_defaults["end"]
    every = run_defaults["interval"] if run_defaults["interval"] is not None else (t1 - t0) / 100.0
    times = [t0]
    k = 1
    # From the start, not by accumulation, so that the times do not drift.
    while True:
        t = t0 + float(k) * every
        if not t < t1 - 1e-9 * every:
            break
        times.append(t)
        k += 1
    times.append(t1)
    return t0, np.array(times)
