#!/usr/bin/env bash
# Takes the README's pictures from the running program: builds what is missing, starts the
# simulated target, an X server of its own (Xvfb) and orvane with the demo project, and writes
# the pictures to docs/pictures/. Needs xvfb, xauth, imagemagick and xdotool (.ci/packages.txt).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORVANE_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target orvane orvane_simtarget orvane_simdemo_elf
exec python3 "$root/scripts/pictures.py" --build "$build" --out "$root/docs/pictures" "$@"
