#!/usr/bin/env bash
# Takes the README's pictures from the demo projects that scripts/run.sh opens, made the same way
# (resources/demo/make_project.py): builds what is missing and runs the two demo tests, which
# open each project in the real main window (offscreen) against its target, check that every
# window receives values, and grab the windows into docs/pictures/ on the way:
#   shell_tst_demoproject  the simulated target: main-window, watch-tree, register-browser
#   shell_tst_demoqemu     the emulated firmware in QEMU through the probe link on its GDB stub:
#                          rtt-dynamic, recorder, fft (needs qemu-system-arm and arm-none-eabi-gcc)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# shellcheck source=scripts/generator.sh
source "$root/scripts/generator.sh"
cmake_generator "$build"
cmake "${generator[@]}" -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORVANE_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target shell_tst_demoproject shell_tst_demoqemu orvane_firmware
out="$root/docs/pictures"
mkdir -p "$out"
for test in shell_tst_demoproject shell_tst_demoqemu; do
    # A test that skips (no emulator, no firmware image) leaves its pictures as they were.
    ORVANE_PICTURES="$out" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false' \
        "$build/bin/$test" -silent
done
ls -l "$out"
