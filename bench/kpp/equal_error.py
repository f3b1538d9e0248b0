"""KPP's time over ours at equal error, the table `make bench` shows.

Each side (KPP's Rodas3 and Rodas4, `kinsim run`) runs every model over a
fine rtol grid, atol the same for both. The cell of a model at rtol r and a
KPP method is the error KPP reaches at r; each side's time at that error is
interpolated in log-log between the two grid tolerances that bracket it
(bench/work_precision.cpp's rule: the first tolerance that meets the error
and the one before it). The timing rounds of all points run interleaved in
one shuffled order, every process pinned to the same core; a time is the
median of its rounds, a ratio that of the medians' interpolations, its
spread the smallest and largest of the same ratio round by round.
"""
import math
import os
import random
import re
import statistics
import subprocess

import peer

MODELS = ["small_strato", "saprc99", "saprcnov", "carbon", "mcm"]
TARGETS = ["1e-3", "1e-4", "1e-5", "1e-6", "1e-7", "1e-8"]
# Half decades from 1e-2 to 1e-9: the targets lie on it, and one grid point
# beyond each end lets the other side's curve bracket KPP's error there.
GRID = ["%.3g" % 10 ** (-2 - k / 2) for k in range(15)]
ATOL = "1e-3"  # molecules cm-3, both sides
# small_strato's O and NO fall to a few molecules at night: at atol 1e-3
# their absolute error is about atol, 1e-6 of the floor, and no error below
# that is reached by tightening rtol alone.
ATOLS = {"small_strato": "1e-5"}
REF_ATOL = "1e-6"  # of the reference: 1e-9 of the floor
FLOOR = 1e3  # molecules cm-3, of the error
ROUNDOFF = 1e-13  # errors below it are round-off: carbon's, for both sides
METHODS = [("rodas3", "Rodas3"), ("rodas4", "Rodas4")]

# The MCM subset as KPP's example driver runs it (bench/kpp/case_mcm.f90):
# its air, temperature and initial values, and the zenith of each 1200 s
# interval's start held over the interval, with the example's pi. KPP
# restarts at every interval; kinsim integrates the day in one go, its steps
# ending at the zenith's 72 jumps, which it works out from the FLOOR of TIME.
PI = "3.14159265"
MCM_ZENITH = "min(89.5*%s/180, abs(2*%s*1200*floor(TIME/1200)/86400 - %s))" % (PI, PI, PI)
MCM_ARGS = ["--temp", "298", "--define", "M=2.5e19", "--define", "O2=0.21*M", "--define", "N2=0.78*M",
            "--define", "H2O=1e-2*M", "--define", "ZENITH=" + MCM_ZENITH,
            "--init", "O3=7.5e11,NO2=2.5e9,CH4=4.5e13,C5H8=2.5e10"]


def mechanism_file(kpp_dir, model):
    if model == "mcm":
        return os.path.join(kpp_dir, "kpp-3.5.0", "examples", "mcm", "mcm_isoprene.eqn")
    return os.path.join(kpp_dir, "kpp-3.5.0", "models", model + ".def")


def atol_of(model):
    return ATOLS.get(model, ATOL)


def kinsim_args(kinsim, kpp_dir, model, inf, rtol, out):
    args = [kinsim, "run", mechanism_file(kpp_dir, model), "--from", repr(inf["tstart"]), "--to",
            repr(inf["tend"]), "--every", repr(inf["dt"])]
    args += MCM_ARGS if model == "mcm" else ["--temp", repr(inf["temp"])]
    return args + ["--rtol", rtol, "--atol", atol_of(model), "--out", out]


def error(ref, run):
    """The largest |y - ref| / max(|ref|, FLOOR) over species and output
    times, or None when the tables' times differ."""
    pairs, _ = peer.columns(ref, run)
    if peer.rows(ref, run) is None:
        return None
    e = 0.0
    for k in range(len(ref[1])):
        for i, j in pairs:
            r = ref[2][k][i]
            e = max(e, abs(run[2][k][j] - r) / max(abs(r), FLOOR))
    return max(e, ROUNDOFF)


def reference(kpp_dir, work, model):
    """KPP's Rodas4 at rtol 1e-12, atol REF_ATOL, computed once per build
    of the model."""
    path = os.path.join(work, "ref", model + ".csv")
    if not (os.path.exists(path) and os.path.getmtime(path) > os.path.getmtime(peer.exe(kpp_dir, model))):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        peer.run_kpp(kpp_dir, model, peer.REF_RTOL, REF_ATOL, peer.REF_METHOD, out=path + ".tmp")
        os.replace(path + ".tmp", path)
    return peer.read_table(path)


class Point:
    """One side at one rtol: its error, its attempts and their times."""

    def __init__(self, rtol):
        self.rtol, self.error, self.attempts, self.steps, self.seconds, self.failure = rtol, None, 0, "", [], ""

    def median(self):
        return statistics.median(self.seconds)


def kpp_once(kpp_dir, model, method, rtol, out=None):
    f = peer.run_kpp(kpp_dir, model, rtol, atol_of(model), method, out=out)
    return float(f["seconds"]), int(f["steps"]), int(f["rejected"])


def kinsim_once(kinsim, kpp_dir, model, inf, rtol, out=os.devnull):
    p = subprocess.run(peer.pin() + kinsim_args(kinsim, kpp_dir, model, inf, rtol, out),
                       capture_output=True, text=True, timeout=900)
    st = re.search(r"steps\s+(\d+) accepted, (\d+) rejected", p.stderr)
    wall = re.search(r"wall time\s+(\S+) s", p.stderr)
    if p.returncode != 0 or not st or not wall:
        lines = p.stderr.strip().splitlines() or ["exit status %d" % p.returncode]
        raise RuntimeError(next((l for l in lines if "error" in l or "failed" in l), lines[0]))
    return float(wall.group(1)), int(st.group(1)), int(st.group(2))


def first_pass(a, work, model, inf, ref, side, pts):
    """Every grid point once, untimed for kinsim: its error and steps."""
    for p in pts:
        out = os.path.join(work, "runs", "%s-%s-%s.csv" % (model, side, p.rtol))
        try:
            if side == "kinsim":
                _, acc, rej = kinsim_once(a.kinsim, a.kpp_dir, model, inf, p.rtol, out)
                p.attempts, p.steps = acc + rej, "%d (%d)" % (acc, rej)
            else:
                s, steps, rej = kpp_once(a.kpp_dir, model, side, p.rtol, out)
                p.seconds.append(s)  # the driver times the integration alone
                p.attempts, p.steps = steps, "%d (%d)" % (steps, rej)
            p.error = error(ref, peer.read_table(out))
        except RuntimeError as err:
            p.failure = reason(str(err))
        if p.error is None and not p.failure:
            p.failure = "output times differ"


def reason(message):
    """Why a run failed, in a few words: KPP's message and time, or
    kinsim's."""
    kpp = re.search(r"--> (.*?)\s*\n\s*T=\s*(\S+)", message)
    if kpp:
        return "%s at t = %.6g s" % (kpp.group(1).split(":")[0].strip(), float(kpp.group(2)))
    ours = re.search(r"failed at t = ([0-9.eE+-]+): ([^:(]*)", message)
    if ours:
        return "%s at t = %.6g s" % (ours.group(2).strip(), float(ours.group(1)))
    return "failed"


def time_at(pts, target, round_=None):
    """(seconds at error target, the point that met it, a bound?) on the
    curve of pts, ordered from loose to tight; None when no point meets it."""
    good = [p for p in pts if not p.failure]
    for j, b in enumerate(good):
        if b.error > target:
            continue
        tb = b.median() if round_ is None else b.seconds[min(round_, len(b.seconds) - 1)]
        if j == 0:
            return tb, b, True
        a = good[j - 1]
        ta = a.median() if round_ is None else a.seconds[min(round_, len(a.seconds) - 1)]
        s = (math.log(target) - math.log(a.error)) / (math.log(b.error) - math.log(a.error))
        return math.exp(math.log(ta) + s * (math.log(tb) - math.log(ta))), b, False
    return None, None, False


def measure(a, work):
    """Every model's curves: {model: (info, {side: [Point]})}."""
    os.makedirs(os.path.join(work, "runs"), exist_ok=True)
    curves = {}
    for m in a.models:
        inf = peer.info(a.kpp_dir, m)
        ref = reference(a.kpp_dir, work, m)
        sides = {}
        for side in [s for s, _ in METHODS] + ["kinsim"]:
            sides[side] = [Point(r) for r in GRID]
            first_pass(a, work, m, inf, ref, side, sides[side])
        curves[m] = (inf, sides)
    # The timed rounds, interleaved; points slower than a.slow seconds get
    # a.slow_rounds rounds only (the page says which).
    jobs = []
    for m, (inf, sides) in curves.items():
        for side, pts in sides.items():
            for p in pts:
                if p.failure:
                    continue
                jobs.append((m, inf, side, p))
    rng = random.Random(20261219)
    for r in range(a.rounds):
        order = jobs[:]
        rng.shuffle(order)
        for m, inf, side, p in order:
            if side != "kinsim" and r == 0:
                continue  # KPP's first pass is its first round
            if r >= a.slow_rounds and p.seconds and max(p.seconds) > a.slow:
                continue
            s = kinsim_once(a.kinsim, a.kpp_dir, m, inf, p.rtol)[0] if side == "kinsim" else \
                kpp_once(a.kpp_dir, m, side, p.rtol)[0]
            p.seconds.append(s)
    return curves
