#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then a sanitizer subset.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
"$root/scripts/fuzz.sh"
# Parsers, buffers, frames, RTT code, the MCP server and the batch reload again under
# AddressSanitizer and UndefinedBehaviorSanitizer (the whole tree: scripts/sanitize.sh without
# arguments).
"$root/scripts/sanitize.sh" --ci
