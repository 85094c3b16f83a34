#!/usr/bin/env bash
# Installs what is missing, builds the program and its demo targets, starts the target and opens
# the demo project in orvane connected to it.
#   scripts/run.sh           against the simulated target, over the TCP-client link
#   scripts/run.sh --qemu    against the emulated firmware in QEMU (mps2-an385), through the probe
#                            link on QEMU's GDB stub, with RTT, dynamic RTT and the recorder
# The project is written to <build>/demo/ and may be changed and saved there freely.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANE_BUILD_DIR:-$root/build}"

target=sim
case "${1:-}" in
    "") ;;
    --qemu|qemu) target=qemu ;;
    -h|--help) sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display; run it on a desktop, or under 'xvfb-run -s \"-screen 0 1600x1000x24\" scripts/run.sh'" >&2
    exit 2
fi

"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# shellcheck source=scripts/generator.sh
source "$root/scripts/generator.sh"
cmake_generator "$build"
cmake "${generator[@]}" -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORVANE_BUILD_TYPE:-Release}" >/dev/null
targets=(orvane orvane_simtarget orvane_simdemo_elf)
[ "$target" = qemu ] && targets+=(orvane_firmware)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

demo="$build/demo"
mkdir -p "$demo"
log="$demo/target.log"
target_pid=""
cleanup() {
    if [ -n "$target_pid" ]; then
        kill "$target_pid" 2>/dev/null || true
        wait "$target_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

if [ "$target" = sim ]; then
    model="$build/tools/simtarget/simdemo.elf"
    "$build/bin/orvane_simtarget" --listen 127.0.0.1:0 >"$log" 2>&1 &
    target_pid=$!
    port=""
    for _ in $(seq 100); do
        port="$(sed -n 's/^simtarget: listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -1)"
        [ -n "$port" ] && break
        kill -0 "$target_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "run.sh: the simulated target did not start:" >&2; cat "$log" >&2; exit 1; }
    echo "Simulated target on 127.0.0.1:$port (log: $log)"
else
    model="$build/tools/firmware/firmware.elf"
    [ -f "$model" ] || { echo "run.sh: $model was not built (arm-none-eabi-gcc missing?)" >&2; exit 1; }
    command -v qemu-system-arm >/dev/null || { echo "run.sh: qemu-system-arm is not installed" >&2; exit 1; }
    port="$(free_port)"
    # The program is the GDB stub's client; the firmware's serial agent is not used.
    qemu-system-arm -M mps2-an385 -nographic -monitor none -serial null -kernel "$model" \
        -gdb "tcp:127.0.0.1:$port" >"$log" 2>&1 &
    target_pid=$!
    # Waits for the stub to listen without connecting: a GDB client's arrival halts the core.
    for _ in $(seq 100); do
        python3 -c 'import sys
rows = [l.split() for l in open("/proc/net/tcp").readlines()[1:]]
sys.exit(0 if any(r[3] == "0A" and int(r[1].split(":")[1], 16) == int(sys.argv[1]) for r in rows) else 1)' "$port" && break
        kill -0 "$target_pid" 2>/dev/null || { echo "run.sh: QEMU did not start:" >&2; cat "$log" >&2; exit 1; }
        sleep 0.1
    done
    echo "Emulated firmware in QEMU, its GDB stub on 127.0.0.1:$port (log: $log)"
fi

project="$demo/demo-$target.orvane"
extra=()
# The register browser's demo description (chip VX200) lies over the simulated target's variables.
if [ "$target" = sim ]; then extra=(--svd-folder "$build/bin/norvex_svd"); fi
if [ "$target" = qemu ]; then
    # The QEMU demo keeps its settings apart ($demo/qemu-data), so that pointing the probe link
    # at QEMU leaves the user's own probe settings as they are.
    export XDG_DATA_HOME="$demo/qemu-data"
    extra=(--probe-settings "$XDG_DATA_HOME/orvane/ini/orvane.ini")
    echo "Settings of the QEMU demo (probe link, MCP key): $XDG_DATA_HOME/orvane/ini/orvane.ini"
fi
# The project names a copy of the model file beside it, as a user's project folder holds its
# firmware image.
python3 "$root/resources/demo/make_project.py" --target "$target" --model "$model" --port "$port" \
    --out "$project" --copy-model "${extra[@]}"
echo "Project: $project"
cd "$demo"
"$build/bin/orvane" "$project" 1
