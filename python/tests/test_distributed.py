"""kinsim.distributed on loopback: a LocalCluster of 4 worker processes, and
a scheduler with 3 workers as separate processes, one of them killed part
way through a sweep. Both give the one-machine run's bits."""

import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")

import kinsim
import kinsim.distributed

from conftest import SOURCE_DIR

MECHANISMS = SOURCE_DIR / "examples" / "mechanisms"
TIMES = [1.0, 10.0, 100.0, 1000.0]
START_TIMEOUT = 90  # seconds for a cluster to come up on a loaded 2-core machine


def sweep_cases(count):
    return [{"temperature": 250.0 + 70.0 * i / (count - 1), "rates": {"R1": 2e-3 + 1e-2 * (i % 7) / 7}}
            for i in range(count)]


@pytest.fixture(scope="module")
def atmosphere():
    return kinsim.Mechanism.from_file(MECHANISMS / "no_no2_o3.eqn")


def test_local_cluster_of_four_processes_gives_the_same_bits(atmosphere):
    cases = sweep_cases(48)
    here = kinsim.ensemble(atmosphere, cases, TIMES, threads=2, rtol=1e-9, atol=1.0, progress=False)
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None,
                                  host="127.0.0.1", scheduler_port=0) as cluster, \
            distributed.Client(cluster, timeout=START_TIMEOUT) as client:
        client.wait_for_workers(4, timeout=START_TIMEOUT)
        there = kinsim.distributed.ensemble(client, atmosphere, cases, TIMES, chunk=5, rtol=1e-9, atol=1.0,
                                            progress=False)
        # the workers send back only the species asked for, the same bits
        kept = atmosphere.species[::2]
        some = kinsim.distributed.ensemble(client, atmosphere, cases, TIMES, chunk=5, rtol=1e-9, atol=1.0,
                                           progress=False, species=kept)
        pids = set(client.run(os.getpid).values())
    assert len(pids) == 4 and os.getpid() not in pids
    assert there.y.tobytes() == here.y.tobytes()
    assert there.status == here.status and there.stats == here.stats
    assert there.mechanism_hash == atmosphere.hash and there.cases == cases
    assert some.species == kept and some.y.tobytes() == here.y[:, :, ::2].tobytes()


class Processes:
    """Scheduler and workers started as separate processes, each stopped
    by its own pid at the end, however the test ends."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.started = []
        env = dict(os.environ)
        env["PYTHONPATH"] = os.path.dirname(os.path.dirname(os.path.abspath(kinsim.__file__)))
        self.env = env

    def start(self, args, name):
        log = open(self.workdir / f"{name}.log", "w")
        p = subprocess.Popen([sys.executable, "-m", *args], cwd=self.workdir, env=self.env, stdout=log,
                             stderr=subprocess.STDOUT, start_new_session=True)
        self.started.append((p, log))
        return p

    def stop(self):
        for p, _ in self.started:
            if p.poll() is None:
                p.terminate()
        deadline = time.monotonic() + 10
        for p, log in self.started:
            try:
                p.wait(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            log.close()


def wait_for_file(path, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists() and path.stat().st_size > 0:
            try:
                return json.loads(path.read_text())
            except ValueError:
                pass
        time.sleep(0.1)
    raise TimeoutError(f"{path} did not appear in {timeout} s")


def test_separate_processes_survive_a_killed_worker(atmosphere, tmp_path):
    cases = sweep_cases(90)
    # Chunks of one slow case each: enough tasks in flight that the killed
    # worker is busy when it dies.
    settings = dict(rtol=1e-12, atol=1e-3)
    long_times = [1.0, 10.0, 100.0, 1000.0, 86400.0 * 30]
    here = kinsim.ensemble(atmosphere, cases, long_times, threads=2, progress=False, **settings)

    procs = Processes(tmp_path)
    watchdog = threading.Timer(240, procs.stop)  # a hung cluster fails the test, never the run
    watchdog.start()
    try:
        scheduler_file = tmp_path / "scheduler.json"
        procs.start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                     "--scheduler-file", str(scheduler_file)], "scheduler")
        address = wait_for_file(scheduler_file, START_TIMEOUT)["address"]
        assert address.startswith("tcp://127.0.0.1:")
        workers = {}
        for i in range(3):
            workers[f"w{i}"] = procs.start(
                ["distributed.cli.dask_worker", address, "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
                 "--no-dashboard", "--name", f"w{i}", "--local-directory", str(tmp_path / f"w{i}")], f"w{i}")
        with distributed.Client(address, timeout=START_TIMEOUT) as client:
            client.wait_for_workers(3, timeout=START_TIMEOUT)
            by_name = {info["name"]: addr for addr, info in client.scheduler_info()["workers"].items()}
            killed = {}

            def kill_one_busy_worker(done, count):
                # After the first chunks: the worker with the most of the
                # sweep on it, running or finished and not yet gathered;
                # whatever it held must be computed again elsewhere.
                if killed or done < 3:
                    return
                processing, held = client.processing(), client.has_what()
                load = {name: len(processing.get(by_name[name], ())) + len(held.get(by_name[name], ()))
                        for name in workers}
                name = max(load, key=load.get)
                os.kill(workers[name].pid, signal.SIGKILL)
                workers[name].wait(timeout=30)
                killed[name] = (done, count, load[name])

            there = kinsim.distributed.ensemble(client, atmosphere, cases, long_times, chunk=1, threads=1,
                                                progress=kill_one_busy_worker, **settings)
            alive = len(client.scheduler_info()["workers"])
    finally:
        watchdog.cancel()
        procs.stop()
    assert killed, "the sweep ended before a worker could be killed"
    (name, (done, count, busy)), = killed.items()
    assert done < count and busy > 0
    assert alive == 2
    assert there.y.tobytes() == here.y.tobytes()
    assert there.status == here.status and there.stats == here.stats
