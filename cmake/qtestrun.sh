#!/bin/sh
# Runs a Qt Test program for CTest (see orvane_add_test and orvane_test_apart).
#
#   qtestrun.sh PROGRAM APART        every test function of the program except those named in
#                                    APART (names joined by ":"; empty for none)
#   qtestrun.sh --alone PROGRAM F    test function F alone; status 77, which CTest shows as
#                                    skipped, when F skipped without passing anything
if [ "$1" = "--alone" ]; then
    program=$2
    function=$3
    output=$(mktemp) || exit 1
    "$program" "$function" >"$output" 2>&1
    status=$?
    cat "$output"
    if [ "$status" -eq 0 ] && grep -q "^SKIP   : [^ ]*::$function(" "$output" \
        && ! grep -q "^PASS   : [^ ]*::$function(" "$output"; then
        status=77
    fi
    rm -f "$output"
    exit "$status"
fi

program=$1
apart=$2
if [ -z "$apart" ]; then
    exec "$program"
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
exec "$program" "$@"
