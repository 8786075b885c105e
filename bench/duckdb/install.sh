#!/usr/bin/env bash
# Makes DEST a runnable copy of the DuckDB peer: its script and its npm
# packages (DuckDB's library comes inside them), installed with `npm ci` from
# the lock file, again only when the lock file has changed. Node.js and npm
# come from Debian's packages when the machine has none.
#   bench/duckdb/install.sh DEST
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
dest=${1:?usage: install.sh DEST}

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Installing: nodejs npm"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends nodejs npm
fi

mkdir -p "$dest"
cp "$src/peer.mjs" "$src/csv-peer.mjs" "$dest/"
if [ ! -d "$dest/node_modules" ] || ! cmp -s "$src/package-lock.json" "$dest/package-lock.json"; then
  cp "$src/package.json" "$src/package-lock.json" "$dest/"
  (cd "$dest" && npm ci --no-audit --no-fund --loglevel=error)
fi
