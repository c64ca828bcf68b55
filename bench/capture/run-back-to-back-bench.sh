#!/usr/bin/env bash
# Back-to-back takes: 100 takes of 2 s at 640x480 from the record button, first
# on a quiet disk, then while dd writes 4 GB at a time with fdatasync to the
# same disk in a loop. Prints the figures of each run and
# "back-to-back-bench: ok" for each run that met its targets.
# TAKES, SECONDS, GAP and BENCH_FOLDER (the disk under test) may be set.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench="$here/back_to_back_bench"
[ -x "$bench" ] || { echo "back-to-back-bench: $bench not built"; exit 2; }
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="orvanta.capture.info=false"
export BENCH_FOLDER="${BENCH_FOLDER:-${TMPDIR:-/tmp}}"
takes=${TAKES:-100}
seconds=${SECONDS_HELD:-2}
gap=${GAP:-0}
format="640x480 I420 (30 fps)"
status=0

echo "== quiet disk"
"$bench" "$format" "$takes" "$seconds" "$gap" | grep -v '^take ' || status=1

echo "== dd bs=1M count=4096 conv=fdatasync in a loop on the same disk"
ddfile=$(mktemp "$BENCH_FOLDER/b2b-dd-XXXXXX")
(
    ddpid=
    trap '[ -n "$ddpid" ] && kill "$ddpid" 2>/dev/null; exit 0' TERM
    while :; do
        dd if=/dev/zero of="$ddfile" bs=1M count=4096 conv=fdatasync status=none &
        ddpid=$!
        wait "$ddpid"
    done
) &
ddloop=$!
trap 'kill "$ddloop" 2>/dev/null; wait "$ddloop" 2>/dev/null; rm -f "$ddfile"' EXIT
"$bench" "$format" "$takes" "$seconds" "$gap" | grep -v '^take ' || status=1
exit $status
