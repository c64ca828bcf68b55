#!/usr/bin/env bash
# Soak benchmark: a day at the station in a few minutes. 300 takes at
# 1280x720 with the preview kept on and 100 preview stops and starts, run
# with at most 256 open files, so that a descriptor left behind per cycle
# ends the run. Prints the descriptors, threads and resident memory of every
# cycle after a warm-up of 10 against where the warm process stood, and
# "soak-bench: ok" when none grew (memory: at most 64 KB a cycle, 20 MB in
# all). SOAK_TAKES and SOAK_RESTARTS make a shorter run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench="$here/capture_soak_bench"
[ -x "$bench" ] || { echo "soak-bench: $bench not built"; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/capture-soak-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="orvanta.capture.info=false"
(
    ulimit -n 256 || exit 2
    exec "$bench" "$work" "1280x720 I420 (30 fps)" "${SOAK_TAKES:-300}" "${SOAK_RESTARTS:-100}"
)
