#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test and every benchmark's smoke
# run, then the fuzz targets and the sanitizer subset. Every stage runs, also after one failed;
# the summary at the end names each stage's outcome, and the status is 0 only when all passed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANE_BUILD_DIR:-$root/build}"
jobs="${ORVANE_JOBS:-$(nproc)}"

summary=()
failed=0
stage() {
    local name=$1
    shift
    local started=$SECONDS
    echo "=== $name"
    if "$@"; then
        summary+=("passed  $name ($((SECONDS - started)) s)")
    else
        summary+=("FAILED  $name ($((SECONDS - started)) s)")
        failed=1
    fi
}

tests() {
    # Most tests wait on peers and timers rather than compute: twice as many as there are cores
    # keep the machine busy. Skipped tests are listed by CTest at the end of its output.
    (cd "$build" && ctest --output-on-failure --parallel "$((2 * jobs))" --timeout 600)
}

"$root/scripts/install-deps.sh" || exit 1
stage "build" "$root/scripts/build.sh"
if [ "$failed" = 0 ]; then
    stage "tests and benchmark smoke runs" tests
fi
stage "fuzz targets" "$root/scripts/fuzz.sh"
# Parsers, buffers, frames, RTT code, the MCP server and the batch reload again under
# AddressSanitizer and UndefinedBehaviorSanitizer (the whole tree: scripts/sanitize.sh without
# arguments).
stage "sanitizer subset" "$root/scripts/sanitize.sh" --ci

echo "=== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
