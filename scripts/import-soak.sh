#!/usr/bin/env bash
# A soak of imports and exports beside other copies: one copy imports a file
# of ROWS names again and again from the command line, killed (SIGKILL) in the
# middle half of the time, and exports the table between and during the
# imports, while two copies of the window side (nameform_writer) append and
# edit, and delete and take each delete back. Every export must hold whole
# imports only (the deleting copy may hold one record off at a time), from the
# command line and from a window's File > Export... alike, and the
# table in the end every import that said it was done, once, and every record
# the appending copy reported saved.
# Usage: scripts/import-soak.sh [DURATION] [BUILD_DIR] [ROWS]   (default 60 build 20000)
set -uo pipefail
cd "$(dirname "$0")/.."
duration=${1:-60}
build=${2:-build}
rows=${3:-20000}
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
table=$work/MyInfo.dat
program=$build/nameform
writer=$build/tests/nameform_writer

{
  echo "LastName,FirstName"
  for ((i = 0; i < rows; ++i)); do echo "Batch,Row$i"; done
} >"$work/batch.csv"
"$program" --table "$table" --import "$work/batch.csv" >/dev/null 2>&1
done_imports=1

"$writer" "$work" A 0 --edit-every 5 >"$work/append.out" 2>&1 &
appender=$!
"$writer" "$work" D 0 --delete-undo >"$work/delete.out" 2>&1 &
deleter=$!

# Counted by FirstName: the appending copy's edits change LastNames.
batch_rows() { grep -c ',Row[0-9]*.$' "$1" || true; }
exports=0
bad_exports=0
killed=0
stalls=0
failed_imports=0
end=$((SECONDS + duration))
round=0
while ((SECONDS < end)); do
  round=$((round + 1))
  stalled=$((round % 3 == 0))
  if ((stalled)); then
    # A window's import that stops after its first records and is killed
    # there: the exports run while its slots stand unfinished in the file.
    "$writer" "$work" I --do import "$rows" --stall >"$work/stall.out" 2>&1 &
    importer=$!
    for ((i = 0; i < 300; ++i)); do
      grep -q importing "$work/stall.out" && break
      sleep 0.02
    done
    kill_it=1
  else
    "$program" --table "$table" --import "$work/batch.csv" >/dev/null 2>"$work/import.err" &
    importer=$!
    kill_it=$((RANDOM % 2))
    sleep "0.$((RANDOM % 4))$((RANDOM % 10))"
  fi
  # An export while the import may still run: from the command line, or
  # every other round File > Export... in a window.
  if ((round % 2)); then
    export_now() { "$program" --table "$table" --export "$work/during.csv" 2>/dev/null; }
  else
    # Its open waits for the lock a moment only, so that it reads while the
    # import runs, as a window open before the import does.
    export_now() {
      NAMEFORM_LOCK_WAIT_MS=50 timeout 60 "$writer" "$work" X --do export "$work/during.csv" \
        >/dev/null 2>&1
    }
  fi
  if export_now; then
    exports=$((exports + 1))
    n=$(batch_rows "$work/during.csv")
    # The stalled imports never finish: none of their records may show.
    stalled_rows=$(grep -c ',Imported [0-9]*,' "$work/during.csv" || true)
    if ((n % rows != 0 && n % rows != rows - 1 || stalled_rows > 0)); then
      bad_exports=$((bad_exports + 1))
      echo "export in round $round holds $n rows of the file, $stalled_rows of a stalled import"
    fi
  fi
  if ((kill_it)); then
    kill -9 "$importer" 2>/dev/null
    wait "$importer" 2>/dev/null
    status=$?
    # A kill after the import was done, before the program ended, leaves it
    # whole: such an import is counted as killed and may still be there.
    if ((status == 0)); then
      done_imports=$((done_imports + 1))
    elif ((stalled)); then
      stalls=$((stalls + 1))
    else
      killed=$((killed + 1))
    fi
  else
    wait "$importer"
    status=$?
    if ((status == 0)); then done_imports=$((done_imports + 1)); else failed_imports=$((failed_imports + 1)); fi
  fi
done

kill -9 "$appender" "$deleter" 2>/dev/null
wait "$appender" "$deleter" 2>/dev/null
"$program" --table "$table" --export "$work/final.csv"
final=$(batch_rows "$work/final.csv")
missing=0
while read -r word id text; do
  [[ $word == saved ]] || continue
  grep -q "^$id," "$work/final.csv" || missing=$((missing + 1))
done <"$work/append.out"
ids=$(cut -d, -f1 "$work/final.csv" | tail -n +2 | sort | uniq -d | wc -l)
whole=$(((final + 1) / rows))
echo "rounds: $round, imports done: $done_imports, killed: $killed, killed while stalled: $stalls, failed: $failed_imports"
echo "exports during imports (half of them a window's): $exports, holding part of an import: $bad_exports"
echo "deletes: $(grep -c '^deleted' "$work/delete.out"), put back: $(grep -c '^restored' "$work/delete.out"), refusals: $(grep -c '^refused' "$work/delete.out")"
grep '^refused' "$work/delete.out" | sort | uniq -c | head -5
echo "records saved by the appending copy: $(grep -c '^saved' "$work/append.out"), missing: $missing"
echo "imported rows in the end: $final ($whole imports; $done_imports done and up to $killed killed after their end); duplicate IDs: $ids"
# The deleting copy, killed between a delete and its undo, may take one
# record with it.
ok=1
((bad_exports == 0 && ids == 0)) || ok=0
((whole >= done_imports && whole <= done_imports + killed)) || ok=0
((missing + whole * rows - final <= 1)) || ok=0
((ok)) && echo "all checks held" || { echo "CHECKS FAILED"; exit 1; }
