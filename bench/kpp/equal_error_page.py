"""The KPP table's page: the summary (KPP time over ours, model by rtol),
one detail table per model, and the work-precision data files."""
import os

import equal_error as ee

NAMES = {"small_strato": "small_strato", "saprc99": "saprc99", "saprcnov": "saprcnov", "carbon": "carbon",
         "mcm": "MCM isoprene subset"}


def cell(kpp_pts, ours, target_rtol, rounds):
    """KPP's point at target_rtol against ours at its error: (ratio, min,
    max, mark, KPP's point, ours that met it) or a failure text."""
    k = next(p for p in kpp_pts if p.rtol == "%.3g" % float(target_rtol))
    if k.failure:
        return "KPP failed: " + k.failure
    t_ours, met, bound = ee.time_at(ours, k.error)
    if t_ours is None:
        return "ours reach no error ≤ %.1e" % k.error
    ratio = k.median() / t_ours
    spread = []
    for r in range(rounds):
        tr = ee.time_at(ours, k.error, r)[0]
        spread.append(k.seconds[min(r, len(k.seconds) - 1)] / tr)
    return ratio, min(spread), max(spread), "≥ " if bound else "", k, met


def fmt(ratio):
    return "%.2g" % ratio if ratio < 10 else "%.0f" % ratio


def per_attempt(p, seconds):
    return "%.3g µs" % (seconds / max(1, p.attempts) * 1e6)


def summary(curves, rounds):
    out = ["| model | n | " + " | ".join("rtol %s" % t for t in ee.TARGETS) + " |",
           "|---|---:|" + "---:|" * len(ee.TARGETS)]
    for m, (inf, sides) in curves.items():
        cells = []
        for t in ee.TARGETS:
            parts = []
            for method, _ in ee.METHODS:
                c = cell(sides[method], sides["kinsim"], t, rounds)
                parts.append("–" if isinstance(c, str) else c[3] + fmt(c[0]))
            cells.append(" · ".join(parts))
        out.append("| %s | %d | %s |" % (NAMES[m], inf["nspec"], " | ".join(cells)))
    return out


def detail(m, inf, sides, rounds):
    out = ["#### %s (%d species, t = %g..%g s, rows every %g s%s)\n" % (
        NAMES[m], inf["nspec"], inf["tstart"], inf["tend"], inf["dt"], ", atol %s" % ee.atol_of(m))]
    head = "| rtol |"
    rule = "|---:|"
    for _, name in ee.METHODS:
        head += " %s error | %s ÷ ours (min–max) | %s steps, per attempt | ours steps, per attempt |" % (
            name, name, name)
        rule += "---:|---:|---:|---:|"
    out += [head, rule]
    for t in ee.TARGETS:
        row = [t]
        for method, _ in ee.METHODS:
            c = cell(sides[method], sides["kinsim"], t, rounds)
            if isinstance(c, str):
                row += [c, "", "", ""]
                continue
            ratio, lo, hi, mark, k, met = c
            row += ["%.2e" % k.error, "%s%s (%s–%s)" % (mark, fmt(ratio), fmt(lo), fmt(hi)),
                    "%s, %s" % (k.steps, per_attempt(k, k.median())),
                    "%s at %s, %s" % (met.steps, met.rtol, per_attempt(met, met.median()))]
        out.append("| " + " | ".join(row) + " |")
    failed = [(s, p) for s, pts in sides.items() for p in pts if p.failure]
    if failed:
        out.append("")
        out.append("Failed points: " + "; ".join("%s at rtol %s (%s)" % (s, p.rtol, ee.reason(p.failure) if len(p.failure) > 60 else p.failure)
                                           for s, p in failed))
    out.append("")
    return out


def data_file(path, m, inf, sides):
    with open(path, "w") as fh:
        fh.write("# KPP's %s (t = %g..%g s, rows every %g s), atol %s, KPP and kinsim\n" % (
            m, inf["tstart"], inf["tend"], inf["dt"], ee.atol_of(m)))
        for side, name in ee.METHODS + [("kinsim", "kinsim")]:
            fh.write("# %s\n" % ("KPP " + name if side != "kinsim" else name))
            for p in sides[side]:
                if not p.failure:
                    fh.write("%.6g %.6g\n" % (p.error, p.median() * 1e6))
            fh.write("\n\n")


def write(a, curves, out_dir, core):
    md = ["KPP's time over ours at equal error, > 1 where ours is faster: Rodas3 · Rodas4 in each cell, at"
          " the error KPP reaches at that rtol. atol %s molecules cm-3 for both sides, except small_strato's"
          " %s: its O and NO fall to a few molecules at night, and at atol 1e-3 neither side's error gets"
          " below about 1e-6 by tightening rtol." % (ee.ATOL, ee.ATOLS["small_strato"]),
          "",
          ""]
    md += summary(curves, a.rounds)
    md += ["",
           "`≥`: ours met KPP's error at its loosest tolerance (a bound); `–`: no ratio (the detail"
           " says why).",
           "",
           "How: KPP 3.5.0's generated Fortran (gfortran -O2 -fdefault-real-8, its Rosenbrock integrator"
           " and sparse LU, rates and SUN updated at every stage, one INTEGRATE per output interval) and"
           " `kinsim run` (Release build, its default method and `--linear auto`, one integration over"
           " the run, rows from its dense output) each run at rtol 10^(-2 - k/2), k = 0..14 (1e-2 to"
           " 1e-9). Error: the largest |y - ref| / max(|ref|, %g molecules cm-3) over species and output"
           " times against KPP's Rodas4 at rtol %s, atol %s (errors below %g count as %g: round-off)."
           " A cell takes KPP's error at its rtol and interpolates each side's time there in log-log"
           " between the two grid tolerances that bracket it. Time: the integration alone (KPP's driver"
           " clock; kinsim's summary wall time, rows formatted and written to /dev/null), median of %d"
           " rounds; the rounds of every point of every model and side run interleaved in one shuffled"
           " order, one process each, all pinned to core %s; points slower than %g s take %d rounds. The"
           " ratio is that of the medians' interpolations, in brackets its smallest and largest round by"
           " round. Steps: attempted (rejected) for KPP, accepted (rejected) for ours at the grid rtol"
           " that met the error; per attempt: the median time over all attempted steps." % (
               ee.FLOOR, ee.peer.REF_RTOL, ee.REF_ATOL, ee.ROUNDOFF, ee.ROUNDOFF, a.rounds, core,
               a.slow, a.slow_rounds),
           "",
           "The MCM subset runs KPP's example day (its driver's air, 298 K, initial values, and the"
           " zenith of each 1200 s interval's start held over the interval, with the example's pi"
           " 3.14159265; KPP sets negative values to zero, ICNTRL(16) = 1). For kinsim that zenith is"
           " `--define 'ZENITH=%s'`: KPP restarts at each interval; kinsim integrates the day in one go,"
           " its steps ending at the 72 jumps of the photolysis rates, which it works out from the FLOOR"
           " of TIME." % ee.MCM_ZENITH,
           ""]
    for m, (inf, sides) in curves.items():
        md += detail(m, inf, sides, a.rounds)
        data_file(os.path.join(out_dir, "kpp_%s.dat" % m), m, inf, sides)
    with open(os.path.join(out_dir, "kpp.md"), "w") as fh:
        fh.write("\n".join(md) + "\n")
    return md
