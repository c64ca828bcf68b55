#!/usr/bin/env bash
# Prints the binary folder of an optimized build that has the given targets.
# The build the benchmark runners live in serves when it is optimized;
# otherwise (figures of an unoptimized build say little) the targets are built
# in <source>/build-bench, optimized. Usage: optimized-build <bin dir> <target>...
set -euo pipefail
bin=$1
shift
cache="$bin/../CMakeCache.txt"
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache" 2>/dev/null || true)
case "$type" in
Release | RelWithDebInfo | MinSizeRel) echo "$bin"; exit 0 ;;
esac
source_dir=$(sed -n 's/^Orvanta_SOURCE_DIR:STATIC=//p' "$cache")
[ -d "$source_dir" ] || { echo "optimized-build: source folder not found" >&2; exit 2; }
out="$source_dir/build-bench"
echo "optimized-build: the $type build is not optimized; building ${*} in $out" >&2
[ -f "$out/CMakeCache.txt" ] || env -u CI \
    cmake -S "$source_dir" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF >/dev/null
env -u CI cmake --build "$out" -j "${JOBS:-$(nproc)}" --target "$@" >&2
echo "$out/bin"
