# The pictures of docs/combustion.md, from the files ignition_figures.sh makes.
set terminal pngcairo size 800,560 font ",11"
set datafile separator ","

set output out . "/ignition_delay.png"
set title "GRI-Mech 3.0, CH4/air at phi = 1, constant pressure"
set xlabel "1000 / T0 (1/K)"
set ylabel "ignition delay, max dT/dt (s)"
set logscale y
set format y "10^{%T}"
set grid
set key top left
plot table every ::1 using 3:($2 < 2e5 && $4 > 0 ? $4 : 1/0) with linespoints pt 7 title "1 atm", \
     table every ::1 using 3:($2 > 2e5 && $4 > 0 ? $4 : 1/0) with linespoints pt 5 title "10 atm"

set datafile separator whitespace
unset logscale y
set format y "%g"
set output out . "/flame_temperature.png"
set title "H2/air from 1000 K, 1 atm: the reactor at 1 s against the equilibrium"
set xlabel "equivalence ratio phi"
set xrange [0.3:3.1]
set ylabel "temperature (K)"
set key top right
plot flame using 1:3 with lines lw 2 title "equilibrium at the same h and P", \
     flame using 1:2 with points pt 7 ps 1.2 title "constant-pressure reactor, T at 1 s"
