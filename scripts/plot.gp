# Renders the run's data file to a PNG: the concentrations of A and C against
# time on the left axis, that of the short-lived intermediate B, some eight
# orders of magnitude smaller, on a logarithmic axis of its own on the right.
#   gnuplot -c scripts/plot.gp difdat.txt difdat.png
# Records are "t, A, B, C, total" with CR LF line ends.
data = ARG1
out = ARG2
if (ARGC < 2) { print "usage: gnuplot -c scripts/plot.gp DATA PNG"; exit status 2 }

set terminal pngcairo size 900,560 enhanced font "sans,11"
set output out
set datafile separator ","

set title "A ⇌ B → C: concentrations over the run"
set xlabel "time"
set ylabel "A, C"
set yrange [0:1.12]
set ytics nomirror
set y2label "B (logarithmic)"
set logscale y2
set format y2 "10^{%L}"
set y2tics
set key top center horizontal
set grid

# B starts at 0, which has no place on a logarithmic axis: that one point is
# left out (1/0 is gnuplot's missing value).
plot data using 1:2 with linespoints pt 7 ps 0.6 lw 2 title "A", \
     data using 1:4 with linespoints pt 5 ps 0.6 lw 2 title "C", \
     data using 1:($3 > 0 ? $3 : 1/0) axes x1y2 with linespoints pt 9 ps 0.7 lw 2 title "B (right axis)"
