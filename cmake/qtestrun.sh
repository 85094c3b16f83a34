#!/bin/sh
# Runs a Qt Test program for CTest (see orvane_add_test and orvane_test_apart).
#
#   qtestrun.sh PROGRAM APART        every test function of the program except those named in
#                                    APART (names joined by ":"; empty for none)
#   qtestrun.sh --alone PROGRAM F    test function F alone
#
# A run that passed but skipped a test function or a data row ends with status 77, which CTest
# shows as skipped: what was left out is never counted as passed. The skips are listed last.
run() {
    folder=$(mktemp -d) || exit 1
    # The program runs in a session of its own and writes to a file: what it started and left
    # behind when it ended abnormally (the program under test, a peer) neither holds CTest's
    # pipe open, so that the run ends when the program does, nor outlives the run.
    setsid "$@" >"$folder/output" 2>&1 &
    pid=$!
    trap 'kill -KILL "-$pid" 2>/dev/null; cat "$folder/output"; rm -rf "$folder"; exit 143' TERM INT HUP
    wait "$pid"
    status=$?
    trap - TERM INT HUP
    kill -KILL "-$pid" 2>/dev/null
    cat "$folder/output"
    if [ "$status" -eq 0 ] && grep -q '^SKIP   : ' "$folder/output"; then
        echo "qtestrun.sh: passed, but left out:"
        grep '^SKIP   : ' "$folder/output"
        status=77
    fi
    rm -rf "$folder"
    exit "$status"
}

if [ "$1" = "--alone" ]; then
    run "$2" "$3"
fi

program=$1
apart=$2
if [ -z "$apart" ]; then
    run "$program"
fi
functions=$("$program" -functions) || exit 1
set --
for entry in $functions; do
    name=${entry%"()"}
    case ":$apart:" in
        *":$name:"*) ;;
        *) set -- "$@" "$name" ;;
    esac
done
if [ "$#" -eq 0 ]; then
    echo "qtestrun.sh: every test function of $program runs apart"
    exit 0
fi
run "$program" "$@"
