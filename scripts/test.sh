#!/usr/bin/env bash
# Installs what is missing, builds everything with compiler warnings as errors and runs every
# test and every benchmark's smoke run, then the fuzz targets and the sanitizer subset. Every
# stage runs, also after one failed; the summary at the end names each stage's outcome, and the
# status is 0 only when all passed.
#
# Run as root, the tests run as a normal user, as a user meets the program: $ORVANE_TEST_USER,
# else "orvane-test" (made when missing), with a home and a temporary folder of its own; the
# tests that need root (CTest label "root") then run apart, as root. Run as a normal user, all
# run as that user and those that need root show as skipped.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANE_BUILD_DIR:-$root/build}"
jobs="${ORVANE_JOBS:-$(nproc)}"
export ORVANE_WARNINGS_AS_ERRORS=ON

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

# Most tests wait on peers and timers rather than compute: twice as many as there are cores
# keep the machine busy. Skipped tests are listed by CTest at the end of its output.
ctest_run() {
    (cd "$build" && ctest --output-on-failure --parallel "$((2 * jobs))" --timeout 600 "$@")
}

# The user the tests run as when this script runs as root; nothing when there is none to be
# had or it cannot reach the source tree or the tools the build found (then they run as root,
# and say so).
test_user() {
    local user="${ORVANE_TEST_USER:-orvane-test}"
    if ! id -u "$user" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$user" >/dev/null 2>&1 \
            || { echo "test.sh: no user $user, and none could be made" >&2; return 1; }
    fi
    if [ "$(id -u "$user")" = 0 ]; then
        echo "test.sh: $user is root" >&2
        return 1
    fi
    local python
    python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
    if ! setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
            sh -c 'test -r "$1/CMakeLists.txt" -a -x "$2" && { test -z "$3" || test -x "$3"; }' \
            - "$root" "$build" "$python"; then
        echo "test.sh: $user cannot read $root or run ${python:-python3}" >&2
        return 1
    fi
    echo "$user"
}

tests() {
    local user
    if [ "$(id -u)" != 0 ] || ! user=$(test_user); then
        [ "$(id -u)" = 0 ] && echo "test.sh: the tests run as root: a fault only a user meets stays hidden"
        ctest_run
        return
    fi
    # The build tree is the user's while it tests (tests put files beside the program, CTest
    # its records), and its home and temporary folder are a scratch folder's.
    local scratch owner status=0
    owner=$(stat -c %u:%g "$build")
    scratch=$(mktemp -d /tmp/orvane-tests.XXXXXX) || return 1
    mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/run"
    chmod 700 "$scratch/home" "$scratch/tmp" "$scratch/run"
    chown -R "$user:" "$scratch" "$build"
    echo "--- as $user"
    (cd "$build" && setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
        env HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/run" USER="$user" \
            LOGNAME="$user" ctest --output-on-failure --parallel "$((2 * jobs))" --timeout 600 -LE '^root$') \
        || status=1
    echo "--- as root: the tests that need it"
    ctest_run -L '^root$' || status=1
    chown -R "$owner" "$build"
    rm -rf "$scratch"
    return "$status"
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
