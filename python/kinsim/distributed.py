"""Ensembles on a dask.distributed cluster.

    from dask.distributed import Client
    client = Client("tcp://scheduler:8786")          # or a LocalCluster
    e = kinsim.distributed.ensemble(client, mech, cases, times, chunk=200)

The cases are cut into chunks of `chunk` cases; each chunk is one task,
which runs in one worker process on that worker's threads (the C++ pool,
as kinsim.ensemble). The mechanism travels as the name and text of every
file it was read from (its #INCLUDEs too: a worker needs none of them on
disk) and is read once per worker process. The chunks are gathered in case order into the same
EnsembleResult that kinsim.ensemble gives on one machine, bit for bit: a
case's result depends on the case alone, not on the worker, the thread or
the order chunks finish in. A worker lost part way is no loss either: the
scheduler runs its chunks again elsewhere, with the same results.
"""

import functools
import os
import uuid

import numpy as np

from .ensemble import check_cases, check_shared, make_result, progress_reporter, run_cases, shared_settings
from .mechanism import Mechanism


@functools.lru_cache(maxsize=16)
def _mechanism(names, texts):
    return Mechanism._from_files(names, texts)


def _threads_for_task():
    """The cores of this worker process shared among the worker's task
    threads: a worker with 1 task thread gives each task every core."""
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        cores = os.cpu_count() or 1
    try:
        from distributed import get_worker

        slots = get_worker().state.nthreads if hasattr(get_worker(), "state") else get_worker().nthreads
    except (ImportError, ValueError):
        slots = 1
    return max(1, cores // max(1, slots))


def run_chunk(names, texts, cases, settings, threads, species=None):
    """One task: a chunk of cases in this worker process, of the mechanism
    read from these files (names and texts, the main file first). Returns
    the chunk's states (of the species chosen, None: every one) and
    outcomes."""
    mechanism = _mechanism(tuple(names), tuple(texts))
    _, y, outcomes = run_cases(mechanism, cases, settings, _threads_for_task() if threads is None else threads, None,
                               species)
    return y, outcomes


def ensemble(client, mechanism, cases, times, chunk=100, threads=None, progress=True, settings=None, species=None,
             **keywords):
    """Runs the ensemble on the cluster behind client, in chunks of `chunk`
    cases (one task each), and returns the EnsembleResult, in case order.

    threads: pool threads per task (default: the worker's cores divided by
    its task threads). progress: a tqdm bar over the chunks (when tqdm is
    installed), False for none, or a callable(done, count) in chunks. The
    other arguments are those of kinsim.ensemble; with species, the
    workers send back only those columns.
    """
    cases = check_cases(cases)
    chosen = None if species is None else mechanism.select(species)
    shared = shared_settings(times, settings, mechanism, **keywords)
    if chunk < 1:
        raise ValueError("chunk must be at least 1")
    check_shared(mechanism, shared, threads)  # here, before a task is sent
    from distributed import as_completed

    chunks = [cases[i:i + chunk] for i in range(0, len(cases), chunk)]
    tag = uuid.uuid4().hex[:12]
    names = tuple(s["name"] for s in mechanism.sources)
    texts = tuple(s["text"] for s in mechanism.sources)
    futures = [client.submit(run_chunk, names, texts, part, shared, threads, chosen,
                             key=f"kinsim-chunk-{tag}-{i}", pure=False)
               for i, part in enumerate(chunks)]
    report, close = progress_reporter(progress, len(futures), f"{os.path.basename(mechanism.name)} (chunks)")
    try:
        if report is not None:
            for done, _ in enumerate(as_completed(futures), start=1):
                report(done, len(futures))
        parts = client.gather(futures)
    finally:
        close()
        for f in futures:
            f.release()
    columns = len(mechanism.species) if chosen is None else len(chosen)
    if parts:
        y = np.concatenate([p[0] for p in parts], axis=0)
    else:
        y = np.empty((0, len(shared["times"]), columns))
    outcomes = [o for p in parts for o in p[1]]
    return make_result(mechanism, cases, shared, shared["times"], y, outcomes, chosen)
