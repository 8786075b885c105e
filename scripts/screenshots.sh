#!/usr/bin/env bash
# Runs the program on a virtual display with a small window manager, as a user
# would see it, and saves the screenshots shown in the README:
#   docs/form-view.png  the main window with the name form in form view
#                       (on a screen the size of the shot, so that the status
#                       bar shows)
#   docs/list-view.png  the list view, sorted by last name, with a new record
# Usage: scripts/screenshots.sh path/to/nameform
set -euo pipefail
program=$(realpath "${1:-build/nameform}")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
display=:97
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

cp "$program" "$work/nameform"
python3 "$root/scripts/sample-table.py" "$work/MyInfo.dat"

Xvfb $display -screen 0 640x480x24 >/dev/null 2>&1 &
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
sleep 1
(cd "$work" && DISPLAY=$display ./nameform >/dev/null 2>&1) &
sleep 2

shot() { DISPLAY=$display import -window root "$1"; }
click() { DISPLAY=$display xdotool mousemove "$1" "$2" click 1; sleep 0.7; }

shot "$root/docs/form-view.png"
click 112 47    # Sheetview: the list view
click 420 303   # the LastName title: sort by last name
click 37 47     # bInsert: a new record, marked with a star
shot "$root/docs/list-view.png"
echo "saved docs/form-view.png and docs/list-view.png"
