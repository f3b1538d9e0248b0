#!/bin/sh
# Draws the two pictures of docs/combustion.md with kinsim and gnuplot:
#   ignition_delay.png  GRI-Mech 3.0 methane/air (phi 1) delay against 1000/T at 1 and 10 atm
#   flame_temperature.png  hydrogen/air end temperature against the equilibrium one, over phi
# usage: ignition_figures.sh KINSIM MECHANISM_DIR OUT_DIR
set -eu
kinsim=$1 data=$2 out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$kinsim" ignite "$data/gri30.inp" --thermo "$data/gri30_thermo.dat" --T 1000:1600:13 --P 1atm,10atm \
  --phi 1 --fuel CH4 --oxidizer O2:1,N2:3.76 > "$work/delays.csv"

# One run per phi: the reactor's temperature at 1 s and the equilibrium's.
for phi in 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.1 1.2 1.4 1.6 1.8 2.0 2.5 3.0; do
  "$kinsim" ignite "$data/h2o2-n2.inp" --T 1000 --P 1atm --phi "$phi" --fuel H2 --oxidizer O2:1,N2:3.76 |
    awk -v phi="$phi" '/^state at/ { t = $8 } /^equilibrium:/ { e = $3 } END { print phi, t, e }'
done > "$work/flame.dat"

gnuplot -e "table='$work/delays.csv'; flame='$work/flame.dat'; out='$out'" "$(dirname "$0")/ignition_figures.gp"
echo "wrote $out/ignition_delay.png and $out/flame_temperature.png"
