#!/usr/bin/env bash
# Installs the Debian packages one task needs, and only those that are missing,
# so that a second run is quick and changes nothing.
# Usage: scripts/install-deps.sh [run|test|bench|fuzz|screenshots|all]...
#   run          build and start the program (what `make run` needs, nothing more)
#   test         run + the test suite, the install check and its validators
#   bench        run + Google Benchmark, gnuplot and sqlite3 for the comparison
#   fuzz         run + clang and its libFuzzer runtime
#   screenshots  run + a virtual display, a window manager, a screen grabber and a
#                PDF page renderer (pdftoppm), to look at the program and its PDFs
#   all          every set (the default)
set -euo pipefail

run=(cmake make g++ pkg-config qt6-base-dev libgl-dev libqt6svg6 libcsv-dev)
test=(libgtest-dev libgmock-dev googletest xvfb xauth xdotool desktop-file-utils appstream poppler-utils)
bench=(libbenchmark-dev gnuplot-nox sqlite3)
fuzz=(clang libclang-rt-14-dev)
screenshots=(xvfb xauth openbox imagemagick x11-utils xdotool poppler-utils)

packages=("${run[@]}")
for set in "${@:-all}"; do
  case "$set" in
    run) ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    screenshots) packages+=("${screenshots[@]}") ;;
    all) packages+=("${test[@]}" "${bench[@]}" "${fuzz[@]}" "${screenshots[@]}") ;;
    *)
      echo "install-deps.sh: unknown set '$set' (run, test, bench, fuzz, screenshots, all)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
