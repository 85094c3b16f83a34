#!/usr/bin/env bash
# Configures and builds the project in build/ (or $ORVANE_BUILD_DIR) with every core (or
# $ORVANE_JOBS); with ORVANE_WARNINGS_AS_ERRORS=ON a compiler warning stops the build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANE_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# shellcheck source=scripts/generator.sh
source "$root/scripts/generator.sh"
cmake_generator "$build"
cmake "${generator[@]}" -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORVANE_BUILD_TYPE:-Release}" \
    -DORVANE_WARNINGS_AS_ERRORS="${ORVANE_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build "$build" --parallel "${ORVANE_JOBS:-$(nproc)}"
