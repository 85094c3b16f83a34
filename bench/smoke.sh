#!/bin/sh
# A benchmark's smoke run for CTest: the program with its tiny size, in a home and temporary
# folder of its own ("{folder}" in an argument becomes a fresh folder there). It passes when the
# program runs to its end: status 0, or one of the statuses the benchmark gives for a goal missed
# (a figure on a busy machine is not judged here; a benchmark's own correctness checks are).
#
#   smoke.sh "CODES" PROGRAM [ARGUMENT...]     CODES: the statuses besides 0 that pass ("" for none)
codes=$1
shift
scratch=$(mktemp -d) || exit 1
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/work"
program=$1
shift
for argument in "$@"; do
    shift
    if [ "$argument" = "{folder}" ]; then
        argument=$scratch/work
    fi
    set -- "$@" "$argument"
done
HOME=$scratch/home TMPDIR=$scratch/tmp XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share \
    XDG_CACHE_HOME=$scratch/home/.cache "$program" "$@"
status=$?
rm -rf "$scratch"
for code in $codes; do
    if [ "$status" -eq "$code" ]; then
        echo "smoke.sh: status $status: the benchmark ran to its end (a goal missed)"
        exit 0
    fi
done
exit "$status"
