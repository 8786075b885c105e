#!/bin/sh
# The nameform command. The program keeps its table, MyInfo.dat, beside its own
# executable, so the executable that runs must sit in a folder the user owns:
# this puts a copy of the installed program into the user's data folder when
# that copy is missing or differs, then runs the copy. A link would not do: the
# program finds its folder through the resolved path of its executable.
#   NAMEFORM_EXECUTABLE  the program to copy (default: the installed one)
set -eu

source=${NAMEFORM_EXECUTABLE:-$(dirname "$(readlink -f "$0")")/../lib/nameform/nameform}
folder=${XDG_DATA_HOME:-$HOME/.local/share}/nameform
copy=$folder/nameform

if [ ! -x "$source" ]; then
  echo "nameform: the program is missing: $source" >&2
  exit 127
fi
if ! cmp -s "$source" "$copy" 2>/dev/null; then
  mkdir -p "$folder"
  # A copy under a temporary name, then a rename over the old one: a copy that
  # is running keeps its own file, and no one ever starts a half-written one.
  temp=$(mktemp "$folder/.nameform.XXXXXX")
  trap 'rm -f "$temp"' EXIT
  cp "$source" "$temp"
  chmod 755 "$temp"
  mv -f "$temp" "$copy"
  trap - EXIT
fi
exec "$copy" "$@"
