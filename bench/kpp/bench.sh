#!/usr/bin/env bash
# KPP's models timed for `make bench` (scripts/bench appends what this
# prints to the full page, whose KPP section becomes docs/benchmarks/kpp.md):
#   bench/kpp/bench.sh BENCH_BUILD_DIR
# builds KPP and its models (scripts/build-kpp) and kinsim (in
# BENCH_BUILD_DIR, which scripts/bench configures as Release), sweeps KPP's
# Rodas3 and Rodas4 and `kinsim run MODEL.def` over rtol 1e-3..1e-8, pinned
# to one core (bench/kpp/peer.py sweep), leaves one work-precision data file
# per model (kpp_MODEL.dat) and the tables (kpp.md) in
# BENCH_BUILD_DIR/kpp/work-precision, copies the data files into
# docs/benchmarks/ for the diagrams, and prints the KPP section: what
# building it taught (bench/kpp/facts.md) and the tables. Without gfortran,
# flex or bison it prints nothing and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
for tool in gfortran flex bison; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing (scripts/install-deps bench), KPP's models are not timed" >&2
    exit 0
  fi
done
"$root/scripts/build-kpp" "$build" >&2
cmake --build "$build" -j "${JOBS:-4}" --target kinsim >&2
out="$build/kpp/work-precision"
python3 "$root/bench/kpp/peer.py" sweep "$build/kpp" "$out" --kinsim "$build/kinsim" >/dev/null
mkdir -p "$root/docs/benchmarks"
cp "$out"/kpp_*.dat "$root/docs/benchmarks/"
printf '\n'
cat "$root/bench/kpp/facts.md"
printf '\n### KPP on its own models, on this machine\n\n'
cat "$out/kpp.md"
