#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/ (or
# $ORVANE_SANITIZE_BUILD_DIR; with clang when it is installed, in the folder scripts/fuzz.sh
# uses too) and runs its tests there; fails on a failing test or on any sanitizer report.
#
#   scripts/sanitize.sh         the whole tree and every test (the benchmarks' smoke runs aside)
#   scripts/sanitize.sh --ci    only the parsers, buffers, frames, RTT code, the MCP server,
#                               the reload of the variables under batches in flight and the
#                               custom-variable form's deletions (the subset that fits the CI
#                               time budget)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=all
case "${1:-}" in
    "") ;;
    --ci) mode=ci ;;
    *) echo "usage: $0 [--ci]" >&2; exit 2 ;;
esac
# shellcheck source=scripts/sanitizer-build.sh
source "$root/scripts/sanitizer-build.sh"
sanitizer_build_configure "$root"

# The CI subset: test programs (their libraries come with them). The strict JSON scanner
# and the request examiner run under the same sanitizers in scripts/fuzz.sh.
ci_tests=(
    symreader_tst_symreader
    symreader_tst_symreaderbounds
    periphview_svdmodel
    utilbase_tst_hextool
    flowmodel_tst_flowmodel
    embedded_tst_keyvaluefile
    agentlink_tst_mcphttp
    agentlink_tst_mcprpc
    widgetry_tst_hexeditbuffer
    link_tst_packet_frames
    link_tst_packet_exchange
    blocks_tst_rtt_ring
    blocks_tst_rtt_search
    blocks_tst_control_blocks
    blocks_tst_dynrtt_block
    tools_tst_agentcodec
    engine_tst_batch_reload
    varwin_tst_customvarform
)

exclude=()
if [ "$mode" = ci ]; then
    cmake --build "$build" --parallel "$jobs" --target "${ci_tests[@]}"
    regex="^($(IFS='|'; echo "${ci_tests[*]}"))\$"
else
    cmake --build "$build" --parallel "$jobs"
    regex="."
    exclude=(-LE bench)
fi

# Leaks are reported at exit; Qt's offscreen plugin keeps one allocation to the end.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Qt Test's limit per test function, raised like the test time-outs.
export QTEST_FUNCTION_TIMEOUT=1500000

cd "$build"
status=0
ctest --output-on-failure --parallel "$jobs" --timeout 900 -R "$regex" "${exclude[@]}" || status=$?
# A report in a test that still passed (a child process, a message after the last check)
# counts as well.
log="$build/Testing/Temporary/LastTest.log"
if grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
    echo "sanitize.sh: sanitizer reports found:" >&2
    grep -E -B2 -A20 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -n 120 >&2
    status=1
fi
exit "$status"
