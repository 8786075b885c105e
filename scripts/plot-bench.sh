#!/usr/bin/env bash
# Draws docs/performance.png from the benchmark's summary (bench-results.tsv):
# each figure's time against the number of records, on log scales, beside the
# floor (reading the table file once).
#   scripts/plot-bench.sh [RESULTS.tsv] [OUT.png]
set -euo pipefail
results=${1:-build-perf/bench-results.tsv}
out=${2:-docs/performance.png}
data=$(mktemp)
trap 'rm -f "$data"' EXIT

# One block per figure, for gnuplot's index, in a fixed order.
figures=(floor startup sort_lastname sort_id resort_after_10_edits move_unsorted move_sorted
         sort_and_middle_page sqlite_page post_existing post_new)
for f in "${figures[@]}"; do
  awk -v f="$f" '$1 == f { print $2, $3 }' "$results" | sort -n
  printf '\n\n'
done > "$data"

gnuplot <<GNUPLOT
set terminal pngcairo size 1000,640 font "DejaVu Sans,10"
set output "$out"
set title "nameform: time against table size (median; Linux page cache warm)"
set xlabel "records"
set ylabel "seconds"
set logscale xy
set format y "10^{%L}"
set grid
set key outside right
plot "$data" index 0 with linespoints lw 3 lc rgb "black" title "floor: read file once", \
     "" index 0 using 1:(2*\$2) with lines dt 3 lw 2 lc rgb "black" title "2 x floor", \
     "" index 1 with linespoints title "start-up to first record", \
     "" index 2 with linespoints title "first sort, LastName", \
     "" index 3 with linespoints title "first sort, ID", \
     "" index 4 with linespoints title "re-sort after 10 edits", \
     "" index 5 with linespoints title "move in list view, file order", \
     "" index 6 with linespoints title "move in list view, sorted", \
     "" index 7 with linespoints title "first sort + middle page", \
     "" index 8 with linespoints dt 2 lw 2 title "SQLite: middle page", \
     "" index 9 with linespoints title "save edit (incl. fdatasync)", \
     "" index 10 with linespoints title "save new (incl. 2 fdatasync)"
GNUPLOT
echo "wrote $out"
