#!/usr/bin/env bash
# Installs the build into a temporary prefix, validates what a desktop reads
# (entry and metadata), then starts the installed command as an ordinary user
# with a home of its own on a virtual display: the program must run from a copy
# in that user's data folder and open a new table there (no load error). Then the launcher's update rule: a changed program is copied
# over the user's copy, an unchanged one is left alone, the table always is.
# Usage: InstalledProgramTest.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
app_id=$2

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
}

# --- The install ---
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/nameform lib/nameform/nameform share/applications/$app_id.desktop \
  share/icons/hicolor/scalable/apps/$app_id.svg share/metainfo/$app_id.metainfo.xml \
  share/man/man1/nameform.1.gz; do
  [ -f "$prefix/$f" ] || fail "the install lacks $f"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
else
  echo "desktop-file-validate is not installed: the desktop entry is not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/as.log" ||
    { cat "$work/as.log"; fail "metainfo"; }
else
  echo "appstreamcli is not installed: the metainfo is not validated"
fi

# --- An ordinary user with a home of its own ---
home=$work/home
mkdir "$home"
as_user=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  if ! id nobody >/dev/null 2>&1; then
    echo "SKIP: running as root and there is no user 'nobody' to start the program as"
    exit 77
  fi
  user=nobody
  chown nobody "$home"
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi
data=$home/.local/share/nameform

# A private display; -displayfd picks a free number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=:$(head -n1 "$work/display")

start() {
  "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$display" \
    QT_QPA_PLATFORM=xcb "$prefix/bin/nameform" >"$work/program.log" 2>&1 &
  program=$!
  pids+=("$program")
}

# --- First start: the user's copy and a new table ---
# The caption of the name form, a child window inside the main one, is out of
# the window system's sight. "Load Error" shows exactly when the table cannot
# be opened; a new table that opened is its bare header (1021 bytes), with the
# program still running.
start
window=
for _ in $(seq 150); do
  kill -0 "$program" 2>/dev/null || fail "the program ended by itself"
  window=$(DISPLAY=$display xdotool search --name '^Form2' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && [ "$(stat -c %s "$data/MyInfo.dat" 2>/dev/null)" = 1021 ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
[ -f "$data/MyInfo.dat" ] || fail "no table in the user's data folder $data"
[ "$(stat -c %s "$data/MyInfo.dat")" = 1021 ] || fail "the new table is not a bare header"
[ "$(stat -c %U "$data/MyInfo.dat")" = "$user" ] || fail "the table does not belong to $user"
[ ! -L "$data/nameform" ] || fail "the user's copy is a link"
cmp -s "$data/nameform" "$prefix/lib/nameform/nameform" || fail "the user's copy differs"
sleep 0.3
kill -0 "$program" 2>/dev/null || fail "the program ended by itself"
kill "$program"
wait "$program" 2>/dev/null || true
cp "$data/MyInfo.dat" "$work/table.before"

# --- The command line through the launcher: its arguments reach the user's
# copy, which needs no display and works on the table beside it ---
"${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin "$prefix/bin/nameform" --version |
  grep -q '^nameform [0-9]' || fail "nameform --version gave no version"
"${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin "$prefix/bin/nameform" \
  --export "$home/names.csv" || fail "nameform --export failed without a display"
grep -q 'ID,LastName,FirstName' "$home/names.csv" || fail "the export has no header row"

# --- The launcher's update rule, with a stand-in for a new program ---
# shellcheck disable=SC2016 # expanded by the stand-in, not here
printf '#!/bin/sh\necho ran >>"$(dirname "$0")/ran"\n' >"$prefix/lib/nameform/nameform"
for round in 1 2; do
  start
  wait "$program" || fail "the stand-in program failed (round $round)"
  inode[round]=$(stat -c %i "$data/nameform")
done
cmp -s "$data/nameform" "$prefix/lib/nameform/nameform" || fail "a changed program was not copied"
[ "$(wc -l <"$data/ran")" -eq 2 ] || fail "the user's copy did not run twice"
[ "${inode[1]}" = "${inode[2]}" ] || fail "an unchanged program was copied again"
cmp -s "$data/MyInfo.dat" "$work/table.before" || fail "an update touched the table"
echo "installed program ran as $user; table and copy in $data"
