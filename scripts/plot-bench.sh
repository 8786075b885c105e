#!/usr/bin/env bash
# Draws docs/performance.png from the benchmark's summary (bench-results.tsv):
# each figure's median time against the number of records, on log scales,
# with bars from the fastest to the slowest round, beside the floor (reading
# the table file once) and the two peers asked the same question.
#   scripts/plot-bench.sh [RESULTS.tsv] [OUT.png]
set -euo pipefail
results=${1:-build-perf/bench-results.tsv}
out=${2:-docs/performance.png}
data=$(mktemp)
trap 'rm -f "$data"' EXIT

# One block per figure, for gnuplot's index, in a fixed order: records,
# median, min, max (a summary without the spread gives the median thrice).
figures=(floor startup sort_lastname sort_id resort_after_10_edits move_unsorted move_sorted
         sort_and_middle_page sqlite_page post_existing post_new sort_lastname_cold duckdb_page)
for f in "${figures[@]}"; do
  awk -v f="$f" '$1 == f { print $2, $3, (NF >= 6 ? $5 : $3), (NF >= 6 ? $6 : $3) }' "$results" |
    sort -n
  printf '\n\n'
done > "$data"
# The cold first sort's floor: the same file read after it was dropped too.
awk '$1 == "sort_lastname_cold" && NF >= 7 { print $2, $7, $7, $7 }' "$results" | sort -n >> "$data"

gnuplot <<GNUPLOT
set terminal pngcairo size 1100,680 font "DejaVu Sans,10"
set output "$out"
set title "nameform: time against table size (median of rounds, bars min-max; page cache warm unless cold)"
set xlabel "records"
set ylabel "seconds"
set logscale xy
set format y "10^{%L}"
set grid
set key outside right
set bars small
plot "$data" index 0 with yerrorlines lw 3 lc rgb "black" title "floor: read file once", \
     "" index 0 using 1:(2*\$2) with lines dt 3 lw 2 lc rgb "black" title "2 x floor", \
     "" index 13 with linespoints dt 4 lw 2 lc rgb "gray40" title "floor, cold cache", \
     "" index 1 with yerrorlines title "start-up to first record", \
     "" index 2 with yerrorlines title "first sort, LastName", \
     "" index 11 with yerrorlines dt 4 lw 2 title "first sort, LastName, cold cache", \
     "" index 3 with yerrorlines title "first sort, ID", \
     "" index 4 with yerrorlines title "re-sort after 10 edits", \
     "" index 5 with yerrorlines title "move in list view, file order", \
     "" index 6 with yerrorlines title "move in list view, sorted", \
     "" index 7 with yerrorlines title "first sort + middle page", \
     "" index 8 with yerrorlines dt 2 lw 2 lc rgb "dark-orange" title "SQLite: middle page", \
     "" index 12 with yerrorlines dt 2 lw 2 lc rgb "dark-magenta" title "DuckDB (in memory): middle page", \
     "" index 9 with yerrorlines title "save edit (incl. fdatasync)", \
     "" index 10 with yerrorlines title "save new (incl. 2 fdatasync)"
GNUPLOT
echo "wrote $out"
