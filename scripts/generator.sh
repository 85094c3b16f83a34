# shellcheck shell=bash
# Sourced by scripts/build.sh and scripts/sanitizer-build.sh: chooses how CMake drives the build.
# Ninja, where it is installed: it starts a source's compile as soon as what that source reads
# exists, where make waits for every library a target links, and it spends a fraction of make's
# time on its own bookkeeping (a build whose compiles all come from the compiler cache: 144 s
# against 201 s on four cores). A folder configured for the other generator is configured anew.
# Sets generator (the arguments for cmake).

cmake_generator() {
    local build=$1 wanted="Unix Makefiles"
    if command -v ninja >/dev/null 2>&1; then
        wanted=Ninja
    fi
    generator=(-G "$wanted")
    if [ -f "$build/CMakeCache.txt" ] \
        && ! grep -Fqx "CMAKE_GENERATOR:INTERNAL=$wanted" "$build/CMakeCache.txt"; then
        generator=(--fresh "${generator[@]}")
    fi
}
