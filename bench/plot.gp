# Draws the benchmark chart from the data file bench/run.sh writes: time as a
# multiple of the floor, per program, on the large text document and per
# file over the small documents (log scale; the floor is 1). Each bar is
# labelled with its ratio and its median time.
#
#   gnuplot -e "data='bench/data/chart.dat'; out='docs/bench.png'" bench/plot.gp

if (!exists("data")) data = 'bench/data/chart.dat'
if (!exists("out")) out = 'docs/bench.png'

set terminal pngcairo size 1200,540 font "DejaVu Sans,11" noenhanced
set output out

set style fill solid 0.85 border -1
set boxwidth 0.6
set logscale y 10
set yrange [0.3:5000]
set ylabel "time ÷ floor (log scale)"
set grid ytics lc rgb "#dddddd"
set xtics nomirror rotate by -25 scale 0
set ytics nomirror
set border 3
set key off
set datafile separator "\t"
set datafile missing "NaN"

# brindlecut stands out; the floor rows are grey; peers are blue.
color(name) = name eq "brindlecut" ? 0xd95f02 : (name eq "floor" || name eq "floor-4k") ? 0x999999 : 0x1f78b4
label(ratio, time) = ratio eq "—" ? "" : ratio . "\n" . time

set multiplot layout 1,2 title "brindlecut against the floor (inflate + CRC-32 + count of '<') and peers" font ",13"

set title "Large text document (50 MB document.xml)"
plot data using 0:2:(color(strcol(1))):xtic(1) with boxes lc rgb variable, \
     '' using 0:($2 * 1.9):(label(strcol(3), strcol(4))) with labels font ",9"

set title "Small documents, one process each (per file)"
plot data using 0:5:(color(strcol(1))):xtic(1) with boxes lc rgb variable, \
     '' using 0:($5 * 1.9):(label(strcol(6), strcol(7))) with labels font ",9"

unset multiplot
