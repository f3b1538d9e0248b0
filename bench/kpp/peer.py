#!/usr/bin/env python3
"""KPP's generated models as a peer: reference tables, the comparison of a
run against them, and KPP's own work-precision points.

  peer.py compare KPP_DIR [--kinsim PATH] [--models ...]
  peer.py sweep KPP_DIR OUT_DIR [--models ...] [--repeat N]
  peer.py table KPP_DIR OUT_DIR --kinsim PATH [--models ...] [--rounds N]

table is `make bench`'s: KPP's time over ours at equal error
(bench/kpp/equal_error.py); sweep is KPP's own points at atol 1.

KPP_DIR is BENCH_BUILD_DIR/kpp as scripts/build-kpp leaves it (bin/MODEL.exe,
kpp-3.5.0/models/MODEL.def). Tables are CSV, "time,<species>", molecules cm-3.

A run matches the reference at rtol when every species at every output time
has |y - ref| <= 10 rtol |ref| + 1 molecule cm-3. The error of a
work-precision point is the largest |y - ref| / max(|ref|, 1e6 molecules
cm-3) over species and output times: with atol 1 molecule cm-3 a species
below a few molecules (NO at night in small_strato) is free to be off by a
fraction of a molecule, which would hide every other error at floor 1.
"""
import argparse
import csv
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

MODELS = ["small_strato", "saprc99", "saprcnov", "carbon"]
FLOOR = 1.0  # molecules cm-3, of the comparison
WP_FLOOR = 1e6  # molecules cm-3, of the work-precision error
REF_RTOL = "1e-12"
REF_ATOL = "1e-2"
REF_METHOD = "rodas4"
SWEEP_RTOLS = ["1e-3", "1e-4", "1e-5", "1e-6", "1e-7", "1e-8"]
COMPARE_RTOLS = ["1e-6", "1e-8"]


def exe(kpp_dir, model):
    return os.path.join(kpp_dir, "bin", model + ".exe")


def fields(line):
    return {k: v for k, v in re.findall(r"(\w+)=\s*(\S+)", line)}


def info(kpp_dir, model):
    out = subprocess.run([exe(kpp_dir, model), "info"], check=True, capture_output=True, text=True).stdout
    f = fields(out)
    return {k: float(v) for k, v in f.items()}


_CORE = []


def idlest_core():
    """The core with the least busy time over one second (/proc/stat): the
    machine is shared, and a core another pinned job holds would time-slice
    both runs."""
    def sample():
        out = {}
        with open("/proc/stat") as fh:
            for line in fh:
                f = line.split()
                if f[0].startswith("cpu") and f[0] != "cpu":
                    v = list(map(int, f[1:]))
                    out[int(f[0][3:])] = (sum(v), v[3] + v[4])
        return out
    a = sample()
    time.sleep(1)
    b = sample()
    busy = {c: 1 - (b[c][1] - a[c][1]) / max(1, b[c][0] - a[c][0]) for c in a if c in b}
    return min(busy, key=busy.get)


def pin():
    """taskset onto one core when timing (KPP_BENCH_CORE, else the idlest
    core when the sweep starts); the same core for KPP and kinsim."""
    if os.environ.get("KPP_NO_PIN") or not shutil.which("taskset"):
        return []
    if not _CORE:
        env = os.environ.get("KPP_BENCH_CORE")
        _CORE.append(int(env) if env else (idlest_core() if os.path.exists("/proc/stat") else os.cpu_count() - 1))
    return ["taskset", "-c", str(_CORE[0])]


def run_kpp(kpp_dir, model, rtol, atol, method, out=None, repeat=1):
    args = pin() + [exe(kpp_dir, model), "rtol=" + rtol, "atol=" + atol, "method=" + method, "repeat=%d" % repeat]
    if out:
        args.append("out=" + out)
    p = subprocess.run(args, capture_output=True, text=True)
    f = fields(p.stdout)
    if p.returncode != 0 or f.get("ierr", "-1").startswith("-"):
        raise RuntimeError("%s %s failed: %s %s" % (model, " ".join(args[len(pin()) + 1:]), p.stdout.strip(), p.stderr.strip()))
    return f


def read_table(path):
    with open(path, newline="") as fh:
        reader = csv.reader(fh)
        header = [h.strip() for h in next(reader)]
        rows = [[float(x) for x in r] for r in reader if r]
    return header[1:], [r[0] for r in rows], [r[1:] for r in rows]


def reference(kpp_dir, model):
    """The tight reference table of a model, computed once."""
    path = os.path.join(kpp_dir, "ref", model + ".csv")
    if not (os.path.exists(path) and os.path.getmtime(path) > os.path.getmtime(exe(kpp_dir, model))):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        run_kpp(kpp_dir, model, REF_RTOL, REF_ATOL, REF_METHOD, out=path + ".tmp")
        os.replace(path + ".tmp", path)
    return read_table(path)


def columns(ref, run):
    """Pairs (reference column, run column) of the species both tables have,
    by name, and the reference's species the run lacks."""
    by_name = {n: i for i, n in enumerate(run[0])}
    by_lower = {n.lower(): i for i, n in enumerate(run[0])}
    pairs, missing = [], []
    for i, n in enumerate(ref[0]):
        j = by_name.get(n, by_lower.get(n.lower()))
        if j is None:
            missing.append(n)
        else:
            pairs.append((i, j))
    return pairs, missing


def rows(ref, run):
    """Pairs of rows at the same output time; None when the times differ."""
    if len(ref[1]) != len(run[1]):
        return None
    for a, b in zip(ref[1], run[1]):
        if abs(a - b) > 1e-9 * max(1.0, abs(a)):
            return None
    return list(range(len(ref[1])))


def compare(ref, run, rtol):
    """Worst entry of run against ref at rtol: (ratio to the allowed error,
    its relative error, species, time), the missing species, or an error."""
    pairs, missing = columns(ref, run)
    order = rows(ref, run)
    if order is None:
        return None, missing, "output times differ (%d rows against %d)" % (len(run[1]), len(ref[1]))
    worst = (-1.0, 0.0, "", 0.0)
    for k in order:
        for i, j in pairs:
            r = ref[2][k][i]
            d = abs(run[2][k][j] - r)
            q = d / (10 * rtol * abs(r) + FLOOR)
            if q > worst[0] or math.isnan(d):
                worst = (q if not math.isnan(d) else math.inf, d / abs(r) if r else math.inf, ref[0][i], ref[1][k])
    return worst, missing, None


def max_error(ref, run):
    pairs, _ = columns(ref, run)
    e = 0.0
    for k in range(len(ref[1])):
        for i, j in pairs:
            r = ref[2][k][i]
            e = max(e, abs(run[2][k][j] - r) / max(abs(r), WP_FLOOR))
    return e


def same_start(ref, run):
    """None when the run's first row is the reference's (molecules cm-3, the
    file's initial values times CFACTOR), else what differs."""
    pairs, _ = columns(ref, run)
    for i, j in pairs:
        r, v = ref[2][0][i], run[2][0][j]
        if abs(v - r) > 1e-6 * abs(r):
            return "initial %s is %.6g, KPP's %.6g: not molecules cm-3?" % (ref[0][i], v, r)
    return None


def uses_sun(deffile):
    """True when the model's equations read SUN (the .eqn next to the .def)."""
    eqn = os.path.splitext(deffile)[0] + ".eqn"
    with open(eqn) as fh:
        return re.search(r"\bSUN\b", fh.read()) is not None


def sun_kinks(t0, t1):
    """SUN's sunrise and sunset (4:30 and 19:30 local time) inside (t0, t1)."""
    day, out = 86400.0, []
    d = math.floor(t0 / day)
    while d * day < t1:
        out += [t for t in (d * day + 16200.0, d * day + 70200.0) if t0 < t < t1]
        d += 1
    return out


def run_kinsim(kinsim, deffile, inf, rtol, atol, out, t_from=None, t_to=None, init=None):
    """kinsim run over [t_from, t_to] with a row every DT of the file; returns
    (exit status, first error line, accepted steps)."""
    t0 = inf["tstart"] if t_from is None else t_from
    t1 = inf["tend"] if t_to is None else t_to
    args = [kinsim, "run", deffile, "--from", repr(t0), "--to", repr(t1)]
    if t0 == inf["tstart"]:
        args += ["--every", repr(inf["dt"])]
    else:  # the file's output grid, not one counted from t0
        grid = [inf["tstart"] + k * inf["dt"] for k in range(int(round((t1 - inf["tstart"]) / inf["dt"])) + 1)]
        inside = [t for t in grid if t0 < t < t1]
        if inside:
            args += ["--times", ",".join(repr(t) for t in inside)]
    args += ["--temp", repr(inf["temp"]), "--rtol", rtol, "--atol", atol, "--out", out]
    if init:
        args += ["--init", init]
    if os.path.exists(out):
        os.remove(out)
    try:
        p = subprocess.run(args, capture_output=True, text=True, timeout=600)
    except (OSError, subprocess.TimeoutExpired) as e:
        return -1, str(e), 0
    lines = p.stderr.strip().splitlines()
    errors = [l for l in lines if " error: " in l or l.startswith("error") or l.startswith("kinsim:")]
    steps = re.search(r"steps\s+(\d+) accepted", p.stderr)
    msg = (errors or lines or ["exit status %d" % p.returncode])[0]
    return p.returncode, msg, int(steps.group(1)) if steps else 0


def run_kinsim_stopping_at(kinsim, deffile, inf, rtol, atol, out, stops):
    """kinsim run as one integration that stops exactly at the times STOPS
    (what a stop time in the solver would do): one run per piece, each
    started from the last row of the one before. Values below zero (a
    fraction of a molecule at night) are started at 0, as --init takes no
    negative value. Returns like run_kinsim, the table in OUT."""
    t, init, header, body, steps = inf["tstart"], None, None, [], 0
    piece = out + ".piece"
    for stop in stops + [inf["tend"]]:
        code, msg, n = run_kinsim(kinsim, deffile, inf, rtol, atol, piece, t, stop, init)
        steps += n
        if code != 0:
            return code, msg, steps
        with open(piece, newline="") as fh:
            rows_ = list(csv.reader(fh))
        header = rows_[0]
        # A stop between output times ends its piece with a row of its own.
        on_grid = [r for r in rows_[1:] if abs((float(r[0]) - inf["tstart"]) / inf["dt"] - round(
            (float(r[0]) - inf["tstart"]) / inf["dt"])) < 1e-9]
        body += on_grid if not body else [r for r in on_grid if float(r[0]) > float(body[-1][0])]
        init = ",".join("%s=%r" % (n_, max(float(v), 0.0)) for n_, v in zip(header[1:], rows_[-1][1:]))
        t = stop
    os.remove(piece)
    with open(out, "w", newline="") as fh:
        csv.writer(fh).writerows([header] + body)
    return 0, "", steps


def time_kinsim(kinsim, deffile, inf, rtol, atol, out, repeat):
    """One run writing OUT (for the error), then REPEAT runs writing nothing,
    pinned; returns (median wall time of the integration kinsim reports,
    accepted, rejected) or a message of the failure."""
    code, msg, _ = run_kinsim(kinsim, deffile, inf, rtol, atol, out)
    if code != 0:
        return msg
    walls, acc, rej = [], 0, 0
    args = pin() + [kinsim, "run", deffile, "--from", repr(inf["tstart"]), "--to", repr(inf["tend"]),
                    "--every", repr(inf["dt"]), "--temp", repr(inf["temp"]), "--rtol", rtol,
                    "--atol", atol, "--out", os.devnull]
    for _ in range(repeat):
        p = subprocess.run(args, capture_output=True, text=True, timeout=600)
        walls.append(float(re.search(r"wall time\s+(\S+) s", p.stderr).group(1)))
        st = re.search(r"steps\s+(\d+) accepted, (\d+) rejected", p.stderr)
        acc, rej = int(st.group(1)), int(st.group(2))
    return statistics.median(walls), acc, rej


def time_at_error(curve, e):
    """The time of a work-precision curve [(error, seconds)] at error e,
    interpolated linearly in log-log between the two points around it; None
    outside the curve."""
    pts = sorted((x, t) for x, t in curve if x > 0 and t > 0 and not math.isnan(x))
    for (x0, t0), (x1, t1) in zip(pts, pts[1:]):
        if x0 <= e <= x1:
            if x1 == x0:
                return min(t0, t1)
            w = (math.log(e) - math.log(x0)) / (math.log(x1) - math.log(x0))
            return math.exp(math.log(t0) + w * (math.log(t1) - math.log(t0)))
    return None


def print_row(model, who, rtol, worst, missing, note=""):
    q, rel, sp, t = worst
    verdict = "pass" if q <= 1 else "FAIL"
    extra = (" (not in kinsim's table: %s)" % " ".join(missing[:5])) if missing else ""
    print("| %s | %s | %s | %.2e | %s | %.0f | %.2f | %s%s%s |" % (
        model, who, rtol, rel, sp, t, q, verdict, extra, note))


def cmd_compare(a):
    kinsim = a.kinsim
    print("Every species at every output time against KPP's reference (Rodas4, rtol %s, atol %s"
          " molecules cm-3): pass when |y - ref| <= 10 rtol |ref| + %g molecule cm-3." % (REF_RTOL, REF_ATOL, FLOOR))
    print("Worst: the entry closest to (or furthest over) that bound; its relative error, species, time,"
          " and |y - ref| over the bound.\n")
    print("| model | run | rtol | worst rel. error | species | time s | ÷ bound | result |")
    print("|---|---|---|---:|---|---:|---:|---|")
    failed = False
    agree = []
    for m in a.models:
        ref = reference(a.kpp_dir, m)
        inf = info(a.kpp_dir, m)
        tmp = os.path.join(a.kpp_dir, "compare")
        os.makedirs(tmp, exist_ok=True)
        for rtol in COMPARE_RTOLS:
            out = os.path.join(tmp, "%s-kpp-%s.csv" % (m, rtol))
            run_kpp(a.kpp_dir, m, rtol, "1", "rodas3", out=out)
            worst, missing, err = compare(ref, read_table(out), float(rtol))
            print_row(m, "KPP Rodas3", rtol, worst, missing)
            failed |= worst[0] > 1
        deffile = os.path.join(a.kpp_dir, "kpp-3.5.0", "models", m + ".def")
        runs = [("kinsim", None, FLOOR)]
        if uses_sun(deffile):
            runs.append(("kinsim stopping at SUN's kinks", sun_kinks(inf["tstart"], inf["tend"]), FLOOR))
            runs.append(("kinsim, atol 1e-3", None, 1e-3))
        for who, stops, atol in runs:
            for rtol in COMPARE_RTOLS:
                out = os.path.join(tmp, "%s-%s-%g-%s.csv" % (m, "kinsim" if stops is None else "kinks", atol, rtol))
                # kinsim's table is in molecules cm-3 (the file's values times
                # CFACTOR, KPP's convention): atol in the same units.
                if stops is None:
                    code, msg, steps = run_kinsim(kinsim, deffile, inf, rtol, repr(atol), out)
                else:
                    code, msg, steps = run_kinsim_stopping_at(kinsim, deffile, inf, rtol, repr(atol), out, stops)
                if code != 0 or not os.path.exists(out):
                    what = "could not read models/%s.def" % m if code in (1, 2) else "run failed (status %d)" % code
                    print("| %s | %s | %s | | | | | FAIL: %s: %s |" % (m, who, rtol, what, msg))
                    failed |= who == "kinsim"
                    continue
                run = read_table(out)
                worst, missing, err = compare(ref, run, float(rtol))
                err = err or same_start(ref, run)
                if err:
                    print("| %s | %s | %s | | | | | FAIL: %s |" % (m, who, rtol, err))
                    failed |= who == "kinsim"
                    continue
                print_row(m, who, rtol, worst, missing, " (%d steps)" % steps)
                # The other rows show what a stop time in the solver, or a
                # tighter atol, would give; the verdict is the plain run's.
                failed |= who == "kinsim" and worst[0] > 1
        # The reference itself: kinsim at the reference's tolerances against it.
        out = os.path.join(tmp, "%s-kinsim-ref.csv" % m)
        code, msg, _ = run_kinsim(kinsim, deffile, inf, REF_RTOL, REF_ATOL, out)
        if code == 0:
            agree.append((m, max_error(ref, read_table(out)), compare(ref, read_table(out), 1e-8)[0]))
    print("\nThe reference checked: kinsim at rtol %s, atol %s against it (largest |y - ref| /"
          " max(|ref|, %g); worst ÷ the bound at rtol 1e-8):\n" % (REF_RTOL, REF_ATOL, WP_FLOOR))
    for m, e, w in agree:
        print("- %s: %.2e; %.3f (%s at %.0f s)" % (m, e, w[0], w[2], w[3]))
    return 1 if failed else 0


def cmd_sweep(a):
    os.makedirs(a.out_dir, exist_ok=True)
    tmp = os.path.join(a.kpp_dir, "sweep")
    os.makedirs(tmp, exist_ok=True)
    md = ["KPP 3.5.0's generated Fortran (gfortran -O2 -fdefault-real-8, its Rosenbrock integrator and"
          " sparse LU, rates and SUN updated at every stage), atol 1 molecule cm-3, one INTEGRATE per output"
          " interval. Error: largest |y - ref| / max(|ref|, 1e6 molecules cm-3) over species and output"
          " times against its own Rodas4 run at rtol %s, atol %s. Time: the integration alone, median of"
          " %d runs; steps: attempted (rejected).\n" % (REF_RTOL, REF_ATOL, a.repeat)]
    if a.kinsim:
        md.append("kinsim: `kinsim run MODEL.def --atol A --out /dev/null` (Release build, Rodas5P, the storage `--linear auto` picks: dense below 30 species, else sparse here, one"
                  " integration over the run, rows from the dense output), timed by the wall time of the"
                  " integration it prints (rows formatted and written included), median of %d runs, one process"
                  " each; steps: accepted (rejected). Both %s, KPP first, then kinsim, per model. atol"
                  " 1e-3 is run too where atol 1 fails.\n" % (
                      a.repeat, "pinned to core %s" % pin()[-1] if pin() else "unpinned"))
    for m in a.models:
        ref = reference(a.kpp_dir, m)
        inf = info(a.kpp_dir, m)
        md.append("#### %s (%d species, t = %g..%g s, rows every %g s, %g K)\n" % (
            m, inf["nspec"], inf["tstart"], inf["tend"], inf["dt"], inf["temp"]))
        md.append("| rtol | Rodas3 error | Rodas3 ms | Rodas3 steps | Rodas4 error | Rodas4 ms | Rodas4 steps |")
        md.append("|---|---:|---:|---:|---:|---:|---:|")
        curves = {}
        for method in ("rodas3", "rodas4"):
            for rtol in SWEEP_RTOLS:
                out = os.path.join(tmp, "%s-%s-%s.csv" % (m, method, rtol))
                try:
                    f = run_kpp(a.kpp_dir, m, rtol, "1", method, out=out, repeat=a.repeat)
                except RuntimeError as err:
                    why = re.search(r"--> (.*?)\s*\n\s*T=\s*(\S+)", str(err))
                    note = "failed: %s at t = %.6g s" % (why.group(1).split(":")[0], float(why.group(2))) if why else "failed"
                    curves.setdefault(method, []).append((rtol, math.nan, math.nan, 0, 0, note))
                    continue
                e = max_error(ref, read_table(out))
                curves.setdefault(method, []).append(
                    (rtol, e, float(f["seconds"]), int(f["steps"]), int(f["rejected"]), ""))
        ours = []  # (label, atol, [(rtol, error, seconds, accepted, rejected, note)])
        if a.kinsim:
            deffile = os.path.join(a.kpp_dir, "kpp-3.5.0", "models", m + ".def")
            for atol in ("1", "1e-3"):
                pts = []
                for rtol in SWEEP_RTOLS:
                    out = os.path.join(tmp, "%s-kinsim-%s-%s.csv" % (m, atol, rtol))
                    r = time_kinsim(a.kinsim, deffile, inf, rtol, atol, out, a.repeat)
                    if isinstance(r, str):
                        why = re.search(r"failed at t = (\S+?): ([^:(]*)", r)
                        note = "failed: %s at t = %.6g s" % (why.group(2).strip(), float(why.group(1))) if why else "failed"
                        pts.append((rtol, math.nan, math.nan, 0, 0, note))
                    else:
                        pts.append((rtol, max_error(ref, read_table(out)), r[0], r[1], r[2], ""))
                ours.append(("kinsim atol %s" % atol, atol, pts))
                if atol == "1" and not any(p_[5] for p_ in pts):
                    break  # atol 1e-3 only when atol 1 fails
        head = "| rtol | Rodas3 error | Rodas3 ms | Rodas3 steps | Rodas4 error | Rodas4 ms | Rodas4 steps |"
        rule = "|---|---:|---:|---:|---:|---:|---:|"
        for label, _, _ in ours:
            head += " %s error | ms | steps |" % label
            rule += "---:|---:|---:|"
        md[-2:] = [head, rule]
        for k, rtol in enumerate(SWEEP_RTOLS):
            cells = []
            for r in [curves["rodas3"][k], curves["rodas4"][k]] + [c[2][k] for c in ours]:
                cells += [r[5], "", ""] if r[5] else ["%.2e" % r[1], "%.2f" % (r[2] * 1e3), "%d (%d)" % (r[3], r[4])]
            md.append("| %s | %s |" % (rtol, " | ".join(cells)))
        md.append("")
        for label, atol, pts in ours:
            md.append("Equal accuracy, %s: KPP's time at kinsim's error (log-log interpolation between KPP's"
                      " points; \"outside\" when KPP's curve does not reach that error), and kinsim's time over it.\n" % label)
            md.append("| rtol | error | kinsim ms | Rodas3 ms | kinsim ÷ Rodas3 | Rodas4 ms | kinsim ÷ Rodas4 |")
            md.append("|---|---:|---:|---:|---:|---:|---:|")
            for rtol, e, t, _, _, note in pts:
                if note:
                    md.append("| %s | %s | | | | | |" % (rtol, note))
                    continue
                cells = []
                for method in ("rodas3", "rodas4"):
                    tk = time_at_error([(x[1], x[2]) for x in curves[method] if not x[5]], e)
                    cells += ["%.2f" % (tk * 1e3), "%.2f" % (t / tk)] if tk else ["outside", ""]
                md.append("| %s | %.2e | %.2f | %s |" % (rtol, e, t * 1e3, " | ".join(cells)))
            md.append("")
        with open(os.path.join(a.out_dir, "kpp_%s.dat" % m), "w") as fh:
            fh.write("# KPP's %s (t = %g..%g s, rows every %g s), KPP and kinsim\n" % (
                m, inf["tstart"], inf["tend"], inf["dt"]))
            for method, name in (("rodas3", "KPP Rodas3"), ("rodas4", "KPP Rodas4")):
                fh.write("# %s\n" % name)
                for rtol, e, s, steps, rej, note in curves[method]:
                    if not note:
                        fh.write("%.6g %.6g\n" % (e, s * 1e6))
                fh.write("\n\n")
            for label, _, pts in ours:
                fh.write("# %s\n" % label)
                for rtol, e, s, steps, rej, note in pts:
                    if not note:
                        fh.write("%.6g %.6g\n" % (e, s * 1e6))
                fh.write("\n\n")
    if a.mcm:
        f = run_kpp(a.kpp_dir, "mcm", "1e-2", "1e-4", "rodas3", repeat=a.repeat)
        md.append("#### MCM isoprene subset (610 species, t = 0..86400 s, rows every 1200 s, 298 K)\n")
        md.append("The example's own settings: rtol 1e-2, atol 1e-4 molecules cm-3, Rodas3, negative values set"
                  " to zero; %s ms (median of %d), %s steps (%s rejected), %s Jacobians.\n" % (
                      "%.1f" % (float(f["seconds"]) * 1e3), a.repeat, f["steps"], f["rejected"], f["jac"]))
    with open(os.path.join(a.out_dir, "kpp.md"), "w") as fh:
        fh.write("\n".join(md) + "\n")
    print("\n".join(md))
    return 0


def cmd_table(a):
    """The equal-error table, its page section in OUT_DIR/kpp.md and the
    work-precision data files; its scratch (references, runs) in
    OUT_DIR too, so that KPP_DIR may be a build other runs share."""
    import equal_error
    import equal_error_page
    import pickle
    os.makedirs(a.out_dir, exist_ok=True)
    saved = os.path.join(a.out_dir, "curves.pickle")
    if a.again:  # the page of the last measurement, written anew
        with open(saved, "rb") as fh:
            curves = pickle.load(fh)
    else:
        curves = equal_error.measure(a, a.out_dir)
        with open(saved, "wb") as fh:
            pickle.dump(curves, fh)
    md = equal_error_page.write(a, curves, a.out_dir, pin()[-1] if pin() else "none (unpinned)")
    print("\n".join(md))
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    c = sub.add_parser("compare")
    c.add_argument("kpp_dir")
    c.add_argument("--kinsim", default="kinsim")
    c.add_argument("--models", nargs="+", default=MODELS)
    s = sub.add_parser("sweep")
    s.add_argument("kpp_dir")
    s.add_argument("out_dir")
    s.add_argument("--models", nargs="+", default=MODELS)
    s.add_argument("--repeat", type=int, default=5)
    s.add_argument("--no-mcm", dest="mcm", action="store_false")
    s.add_argument("--kinsim", help="also time `kinsim run` (a Release build) on each model")
    t = sub.add_parser("table")
    t.add_argument("kpp_dir")
    t.add_argument("out_dir")
    t.add_argument("--kinsim", required=True, help="a Release build's kinsim")
    t.add_argument("--models", nargs="+", default=["small_strato", "saprc99", "saprcnov", "carbon", "mcm"])
    t.add_argument("--rounds", type=int, default=5)
    t.add_argument("--slow", type=float, default=2.0, help="seconds above which a point takes fewer rounds")
    t.add_argument("--slow-rounds", type=int, default=3)
    t.add_argument("--again", action="store_true", help="rewrite the page from the last measurement")
    a = p.parse_args()
    return {"compare": cmd_compare, "sweep": cmd_sweep, "table": cmd_table}[a.cmd](a)


if __name__ == "__main__":
    sys.exit(main())
