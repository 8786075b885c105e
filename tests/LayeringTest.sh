#!/usr/bin/env bash
# The layers stand alone: the operating-system layer and the engine include no
# Qt header, no widget and no window unit (the OS layer not even the engine),
# and a program built from the engine alone loads no Qt library.
# Usage: LayeringTest.sh SOURCE_DIR ENGINE_ONLY_EXECUTABLE
set -uo pipefail
src=$1/src
engine_only=$2
status=0

forbidden_includes() {  # folder, pattern of include targets it must not name
  grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$src/$1"/*.h "$src/$1"/*.cpp
}
if forbidden_includes os 'Q|widgets/|engine/|u[A-Z]'; then
  echo "the OS layer includes Qt, a widget, the engine or a window unit (above)"; status=1
fi
if forbidden_includes engine 'Q|widgets/|u[A-Z]'; then
  echo "the engine includes Qt, a widget or a window unit (above)"; status=1
fi
if ldd "$engine_only" | grep -i 'libQt'; then
  echo "$engine_only, built from the engine alone, loads Qt (above)"; status=1
fi
exit $status
