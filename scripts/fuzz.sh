#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in the sanitizer build (build-sanitize/, or
# $ORVANE_SANITIZE_BUILD_DIR, which scripts/sanitize.sh uses too) and runs each for a bounded time
# ($ORVANE_FUZZ_SECONDS, 30 by default), as many side by side as there are jobs ($ORVANE_JOBS, else
# every core). Fails on a crash, a sanitizer report or a target that does not build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${ORVANE_FUZZ_SECONDS:-30}"
fuzzdir="$root/tests/libs/agentlink/fuzz"

# shellcheck source=scripts/sanitizer-build.sh
source "$root/scripts/sanitizer-build.sh"
sanitizer_build_configure "$root"
if [ "$fuzzing" != 1 ]; then
    echo "fuzz.sh: clang is not installed" >&2
    exit 1
fi
cmake --build "$build" --parallel "$jobs" --target fuzz_strictjson fuzz_mcprequest fuzz_embeddedframe \
    fuzz_mcptools

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# target  dictionary  largest input (the request examiner needs room for a full header block;
# the embedded frame reader for one frame of the largest size; a tool call's arguments are small)
# [folder, else $fuzzdir  [more options]]. The tool service keeps state across calls (the
# guard's cached answers, Qt's caches), so libFuzzer's leak check after each such input would
# scan the whole heap of a Qt application every time; its leaks are checked once at exit.
targets=(
    "fuzz_strictjson strictjson.dict 65536"
    "fuzz_mcprequest mcprequest.dict 17000"
    "fuzz_embeddedframe embeddedframe.dict 65600 tests/app/embedded/fuzz"
    "fuzz_mcptools mcptools.dict 4096 tests/app/mcp_service/fuzz -detect_leaks=0"
)
# One target's run; its outcome in its log, its status the run's.
fuzz_one() {
    local target=$1 dict=$2 maxlen=$3 folder=$4 options=$5
    local targetdir="${folder:+$root/$folder}"
    targetdir="${targetdir:-$fuzzdir}"
    local corpus="$build/fuzz-corpus/$target"
    local artifacts="$build/fuzz-artifacts/$target/"
    local log="$build/fuzz-logs/$target.log"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    local seeds="$targetdir/corpus/${target#fuzz_}"
    # shellcheck disable=SC2086 # the options are words
    "$build/bin/$target" "$corpus" "$seeds" -dict="$targetdir/$dict" -max_len="$maxlen" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts" $options >"$log" 2>&1
}

# The targets run side by side, as many at a time as there are jobs; each is then judged from
# its status and its log.
echo "== ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
pids=()
for entry in "${targets[@]}"; do
    read -r target dict maxlen folder options <<<"$entry"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    fuzz_one "$target" "$dict" "$maxlen" "${folder:-}" "${options:-}" &
    pids+=("$!")
done
status=0
for i in "${!targets[@]}"; do
    read -r target _ <<<"${targets[$i]}"
    log="$build/fuzz-logs/$target.log"
    if ! wait "${pids[$i]}"; then
        echo "fuzz.sh: $target failed; the input is in $build/fuzz-artifacts/$target/" >&2
        tail -n 60 "$log" >&2
        status=1
        continue
    fi
    if grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
        echo "fuzz.sh: $target reported a sanitizer finding" >&2
        grep -E -A30 'ERROR: |runtime error:' "$log" | head -n 60 >&2
        status=1
        continue
    fi
    echo "== $target"
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
done
exit "$status"
