#!/usr/bin/env bash
# The layers stand alone and point one way: app -> commands -> form ->
# widgets, exchange -> engine -> os. No folder includes one above it, the OS
# layer, the engine and the exchange formats include no Qt, no file of the
# window side calls the operating system's file functions itself, and a
# program built from the engine alone loads no Qt library.
# Usage: LayeringTest.sh SOURCE_DIR ENGINE_ONLY_EXECUTABLE
set -uo pipefail
src=$1/src
engine_only=$2
status=0

forbidden_includes() {  # folder, pattern of include targets it must not name
  grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$src/$1"/*.h "$src/$1"/*.cpp
}
check() {  # folder, forbidden pattern, what it means
  if forbidden_includes "$1" "$2"; then echo "$3 (above)"; status=1; fi
}
window='form/|commands/|app/|u[A-Z]'
check os "Q|widgets/|engine/|exchange/|$window" "the OS layer includes Qt or a layer above it"
check engine "Q|widgets/|exchange/|$window" "the engine includes Qt, a widget, an exchange format or a window unit"
check exchange "Q|widgets/|$window" "the exchange formats include Qt, a widget or a window unit"
check widgets "engine/|exchange/|$window" "the generic widgets include the program"
check form 'commands/|app/' "the data form includes a command or the program around it"
check commands 'app/' "a command includes the program around it"

# The window side reaches files only through the OS layer.
for room in form commands app; do
  if grep -nE '#[[:space:]]*include[[:space:]]*<(fcntl|unistd|sys/stat|sys/file|dirent)\.h>|(^|[^A-Za-z_.>])::(open|write|fsync|fdatasync|unlink|lstat|stat|rename)\(' \
      "$src/$room"/*.h "$src/$room"/*.cpp; then
    echo "src/$room calls the operating system's file functions itself (above)"; status=1
  fi
done

if ldd "$engine_only" | grep -i 'libQt'; then
  echo "$engine_only, built from the engine alone, loads Qt (above)"; status=1
fi
exit $status
