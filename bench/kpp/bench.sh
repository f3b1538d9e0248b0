#!/usr/bin/env bash
# KPP's models timed for `make bench` (scripts/bench appends what this
# prints to the full page, whose KPP section becomes docs/benchmarks/kpp.md):
#   bench/kpp/bench.sh BENCH_BUILD_DIR
# builds KPP and its models (scripts/build-kpp) unless KPP_DIR (default
# BENCH_BUILD_DIR/kpp) already holds all five in bin/, builds kinsim (in
# BENCH_BUILD_DIR, which scripts/bench configures as Release), and runs
# the equal-error table (bench/kpp/peer.py table): KPP's Rodas3 and Rodas4
# and `kinsim run` on every model over a fine rtol grid, pinned to one core.
# It leaves one work-precision data file per model (kpp_MODEL.dat) and the
# tables (kpp.md) in BENCH_BUILD_DIR/kpp-table, copies the data files into
# docs/benchmarks/ for the diagrams (drawn here too when gnuplot is there),
# writes docs/benchmarks/kpp.md, so that this alone renews the KPP page,
# and prints the KPP section: what building it taught (bench/kpp/facts.md)
# and the tables. Without gfortran, flex or bison (and no built models) it
# prints nothing and says so. KPP_MODELS="carbon saprc99" times those only.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
kpp=${KPP_DIR:-$build/kpp}
built=1
for model in small_strato saprc99 saprcnov carbon mcm; do
  [ -x "$kpp/bin/$model.exe" ] || built=0
done
if [ "$built" = 0 ]; then
  if [ "$kpp" != "$build/kpp" ]; then
    echo "bench: KPP_DIR=$kpp lacks bin/MODEL.exe for the five models" >&2
    exit 1
  fi
  for tool in gfortran flex bison; do
    if ! command -v "$tool" >/dev/null; then
      echo "bench: $tool is missing (scripts/install-deps bench), KPP's models are not timed" >&2
      exit 0
    fi
  done
  "$root/scripts/build-kpp" "$build" >&2
fi
cmake --build "$build" -j "${JOBS:-4}" --target kinsim >&2
out="$build/kpp-table"
# KPP_MODELS (space-separated) times a few models only, for a quick look.
# shellcheck disable=SC2086
python3 "$root/bench/kpp/peer.py" table "$kpp" "$out" --kinsim "$build/kinsim" \
  ${KPP_MODELS:+--models $KPP_MODELS} >/dev/null
section() {
  printf '\n'
  cat "$root/bench/kpp/facts.md"
  printf '\n### Equal error: KPP time over ours\n\n'
  cat "$out/kpp.md"
}
docs="$root/docs/benchmarks"
mkdir -p "$docs"
cp "$out"/kpp_*.dat "$docs/"
# The page as scripts/bench-pages writes it from the full page: one heading
# level up, links relative to docs/benchmarks/.
{
  printf '# KPP\n\n[The summary](../benchmarks.md) · this page is written by `make bench`.\n\n'
  section | sed '1,/^## KPP$/{/^## KPP$/d}; s/^###/##/; s/](benchmarks\//](/g'
} >"$docs/kpp.md"
if command -v gnuplot >/dev/null; then
  for data in "$out"/kpp_*.dat; do
    name=$(basename "$data" .dat)
    gnuplot -c "$root/scripts/bench-diagram.gp" "$docs/$name.dat" "$docs/$name.png"
  done
fi
section
