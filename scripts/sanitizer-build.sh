# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: configures the build they share, with
# AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/ (or
# $ORVANE_SANITIZE_BUILD_DIR). With clang the libFuzzer targets are in it as well, so that the
# sanitizer tests and the fuzz targets share one compile of the program's libraries.
# Sets build (the folder), jobs (parallel jobs) and fuzzing (1 when the fuzz targets are in).

sanitizer_build_configure() {
    local root=$1
    build="${ORVANE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
    jobs="${ORVANE_JOBS:-$(nproc)}"
    local cc cxx debug
    cc="$(command -v clang || true)"
    cxx="$(command -v clang++ || true)"
    fuzzing=0
    if [ -n "$cc" ] && [ -n "$cxx" ]; then
        fuzzing=1
        debug="-gline-tables-only"
    else
        cc="$(command -v cc)"
        cxx="$(command -v c++)"
        debug="-g1"
    fi
    local sanitizers="address,undefined"
    local flags="-O1 $debug -DNDEBUG -fno-omit-frame-pointer -fsanitize=$sanitizers -fno-sanitize-recover=undefined"
    # A folder configured with another compiler is configured anew.
    # shellcheck source=scripts/generator.sh
    source "$root/scripts/generator.sh"
    cmake_generator "$build"
    if [ -f "$build/CMakeCache.txt" ] \
        && ! grep -Eqx "CMAKE_CXX_COMPILER:[A-Z]+=$cxx" "$build/CMakeCache.txt" \
        && [ "${generator[0]}" != --fresh ]; then
        generator=(--fresh "${generator[@]}")
    fi
    export CCACHE_BASEDIR="$root"
    export CCACHE_NOHASHDIR=true
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
    cmake "${generator[@]}" -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizers" \
        -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=$sanitizers" \
        -DORVANE_TEST_TIMEOUT_FACTOR=5 -DORVANE_PRECOMPILE_QT=ON \
        -DORVANE_WARNINGS_AS_ERRORS="${ORVANE_WARNINGS_AS_ERRORS:-OFF}" \
        -DORVANE_FUZZ_TARGETS="$([ "$fuzzing" = 1 ] && echo ON || echo OFF)" >/dev/null
}
