#!/usr/bin/env bash
# Capture benchmark: records 1280x720 at 30 fps to MJPEG AVI from the test
# pattern for 10 s with the engine and with the same pipeline run by
# gst-launch-1.0, and compares the start-up to the first preview frame; then
# how much video a recording killed five seconds in loses, and how a stop on
# a slow disk ends. Then
# the same recording through the real main window's session.
# Prints one figure per line, "capture-bench: ok" and
# "capture-session-bench: ok" when all targets hold. Last, the soak
# benchmark beside this script ("soak-bench: ok").
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench="$here/capture_bench"
[ -x "$bench" ] || { echo "capture-bench: $bench not built"; exit 2; }
command -v gst-launch-1.0 >/dev/null || { echo "capture-bench: gst-launch-1.0 missing (gstreamer1.0-tools)"; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/capture-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="orvanta.capture.info=false"
seconds=10
runs=9
cpu_runs=${CAPTURE_BENCH_CPU_RUNS:-3}
format="1280x720 I420 (30 fps)"
vcaps="video/x-raw,format=I420,width=1280,height=720,framerate=30/1"
acaps="audio/x-raw,format=S16LE,rate=48000,channels=2"

# The engine's live pipeline, preview branches included, for gst-launch-1.0.
live_pipeline() { # <video buffers> <audio buffers> <video sink properties...>
    local vn=$1 an=$2
    shift 2
    echo "videotestsrc is-live=true num-buffers=$vn ! $vcaps ! tee name=t" \
        "t. ! queue leaky=2 max-size-buffers=1 max-size-bytes=0 max-size-time=0 ! videoconvert ! video/x-raw,format=BGRx ! fakesink name=vs sync=false $*" \
        "audiotestsrc is-live=true freq=440 volume=0.3 samplesperbuffer=960 num-buffers=$an ! audioconvert ! audioresample ! $acaps ! tee name=a" \
        "a. ! queue leaky=2 max-size-time=200000000 ! level post-messages=false ! fakesink sync=false"
}

cpu_of() { # prints user+system CPU seconds of the command
    local TIMEFORMAT='%3U %3S' t
    t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    awk '{ printf "%.3f\n", $1 + $2 }' <<<"$t"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# ---- recording: frames dropped and CPU time. The machine may be shared, so
# the two are run in turns and each keeps its least disturbed (lowest) run.
out=$("$bench" record "$work/engine.avi" "$format" "$seconds" 2>/dev/null)
dropped=$(awk '/^dropped/ { print $2 }' <<<"$out")
captured=$(awk '/^captured/ { print $2 }' <<<"$out")
engine_ok=$(awk '/^ok/ { print $2 }' <<<"$out")
engine_runs=()
ref_runs=()
for _ in $(seq "$cpu_runs"); do
    # The engine creates a take only under a free name.
    rm -f "$work/engine.avi"
    engine_runs+=("$(cpu_of "$bench" record "$work/engine.avi" "$format" "$seconds")")
    # shellcheck disable=SC2046
    ref_runs+=("$(cpu_of gst-launch-1.0 -e $(live_pipeline $((seconds * 30)) $((seconds * 50))) \
        t. ! queue leaky=2 max-size-time=3000000000 max-size-buffers=0 max-size-bytes=0 ! videorate ! videoconvert \
        ! jpegenc quality=85 ! avimux name=m ! filesink location="$work/reference.avi" \
        a. ! queue leaky=2 max-size-time=3000000000 max-size-buffers=0 max-size-bytes=0 ! audioconvert ! "$acaps" ! m.)")
done
engine_cpu=$(printf '%s\n' "${engine_runs[@]}" | sort -g | head -1)
ref_cpu=$(printf '%s\n' "${ref_runs[@]}" | sort -g | head -1)
cpu_ratio=$(awk -v a="$engine_cpu" -v b="$ref_cpu" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 99) }')

# ---- time to the first preview frame (median of several starts)
engine_first=$(for _ in $(seq $runs); do "$bench" first-frame - "$format" 2>/dev/null; done | median)
ref_first=$(for _ in $(seq $runs); do
    # shellcheck disable=SC2046
    gst-launch-1.0 -v $(live_pipeline 3 3 silent=false) 2>&1 | while IFS= read -r line; do
        case "$line" in
        "Setting pipeline to PAUSED"*) start=$EPOCHREALTIME ;;
        *"vs: last-message = chain"*) awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'; break ;;
        esac
    done
done | median)
first_ratio=$(awk -v a="$engine_first" -v b="$ref_first" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 99) }')

echo "frames dropped: ${dropped:-unknown} (of ${captured:-0} captured; target 0)"
echo "cpu ratio: $cpu_ratio (engine ${engine_cpu} s, gst-launch ${ref_cpu} s; target <= 1.15)"
echo "first frame ratio: $first_ratio (engine ${engine_first} ms, gst-launch ${ref_first} ms; target <= 1.2)"
# ---- a kill -9 five seconds into a take: the video that the repaired file lacks
loss=$("$bench" kill-loss "$work/killed.avi" "$format" 5 2>/dev/null)
lost=$(awk '/^lost/ { print $2 }' <<<"$loss")
echo "video lost to a kill -9: ${lost:-unknown} s of $(awk '/^written/ { print $2 }' <<<"$loss") s written (target <= 1)"
# ---- a stop on a slow disk (every write 60 ms, as a slow stick): the stop
# waits while the file grows, the take is whole, the GUI thread is never held
slow=$("$bench" slow-stop "$work/slow.avi" "1280x720 I420 (30 fps)" 5 60 2>/dev/null)
slow_get() { awk -v k="$1" '$1 == k { print $2 }' <<<"$slow"; }
slow_gap=$(( $(slow_get captured || echo 0) - $(slow_get in-file || echo 0) ))
echo "slow stop: $(slow_get stop-seconds) s, ${slow_gap} of $(slow_get captured) frames missing from the file," \
    "GUI stall $(slow_get stall-ms) ms, saved $(slow_get ok) (targets: at most 1 missing, saved, stall <= 50)"
status=0
if [ "$engine_ok" = 1 ] && awk -v l="${lost:-99}" 'BEGIN { exit !(l <= 1) }' && [ "${dropped:-1}" = 0 ] \
    && [ "$(slow_get ok)" = 1 ] && [ "$slow_gap" -le 1 ] \
    && awk -v s="$(slow_get stall-ms)" 'BEGIN { exit !(s != "" && s <= 50) }' \
    && awk -v c="$cpu_ratio" -v f="$first_ratio" 'BEGIN { exit !(c <= 1.15 && f <= 1.2) }'; then
    echo "capture-bench: ok"
else
    echo "capture-bench: targets missed"
    status=1
fi

# ---- the session: the same recording started and stopped with the record
# button of the real main window, its preview on. CPU time from the press of
# the button to the saved file against the engine's own from its start, both
# with the 1 ms GUI-thread heartbeat that finds stalls; as above, each keeps
# its least disturbed run (two more runs than above: the session's own run is
# longer and meets more of a shared machine). Dropped frames count in every run.
session_bench="$here/capture_session_bench"
[ -x "$session_bench" ] || { echo "capture-session-bench: $session_bench not built"; exit 2; }
field() { awk -v k="$1" '$1 == k { print $2 }'; }
s_cpu=() e_cpu=() s_stall=() e_stall=() s_start=() s_stop=()
s_dropped=0
s_ok=1
session_runs=${CAPTURE_SESSION_BENCH_RUNS:-$((cpu_runs + 2))}
for _ in $(seq "$session_runs"); do
    rm -f "$work/engine-hb.avi"
    e=$("$bench" record "$work/engine-hb.avi" "$format" "$seconds" heartbeat 2>/dev/null)
    s=$(cd "$work" && TMPDIR="$work" "$session_bench" "$format" "$seconds" 2>/dev/null)
    [ "$(field ok <<<"$s")" = 1 ] && [ "$(field ok <<<"$e")" = 1 ] || s_ok=0
    e_cpu+=("$(field cpu-recording <<<"$e")")
    e_stall+=("$(field stall-ms <<<"$e")")
    s_cpu+=("$(field cpu-recording <<<"$s")")
    s_stall+=("$(field stall-ms <<<"$s")")
    s_start+=("$(field start-stall-ms <<<"$s")")
    s_stop+=("$(field stop-stall-ms <<<"$s")")
    d=$(field dropped <<<"$s")
    s_dropped=$(( ${d:-1} > s_dropped ? ${d:-1} : s_dropped ))
done
# The stop of a take as it is set by default (the clip shown in the viewer)
# and with the clip opened in the viewer's player and played.
s_play=()
for _ in $(seq "$session_runs"); do
    s=$(cd "$work" && TMPDIR="$work" "$session_bench" "$format" "$seconds" play 2>/dev/null)
    [ "$(field ok <<<"$s")" = 1 ] || s_ok=0
    s_play+=("$(field stop-stall-ms <<<"$s")")
    d=$(field dropped <<<"$s")
    s_dropped=$(( ${d:-1} > s_dropped ? ${d:-1} : s_dropped ))
done
lowest() { printf '%s\n' "$@" | sort -g | head -1; }
highest() { printf '%s\n' "${@:-99}" | sort -g | tail -1; }
session_cpu=$(lowest "${s_cpu[@]}")
engine_hb_cpu=$(lowest "${e_cpu[@]}")
session_ratio=$(awk -v a="$session_cpu" -v b="$engine_hb_cpu" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 99) }')
session_stall=$(lowest "${s_stall[@]}")
engine_stall=$(lowest "${e_stall[@]}")

echo "session cpu ratio: $session_ratio (session ${session_cpu} s, engine ${engine_hb_cpu} s; target <= 1.10)"
echo "session frames dropped: $s_dropped (most in $session_runs runs; target 0)"
echo "session GUI stall while recording: ${session_stall} ms (engine alone ${engine_stall} ms; target <= 16)"
# Every stop counts: a stall the operator sees once in five takes is seen.
stop_stall=$(highest "${s_stop[@]}")
play_stall=$(highest "${s_play[@]}")
echo "session GUI stall at the start: $(lowest "${s_start[@]}") ms (no target)"
echo "session GUI stall at the stop and save: ${stop_stall} ms at most (each run: ${s_stop[*]}; target <= 16 in every run)"
echo "session GUI stall at the stop, the clip played: ${play_stall} ms at most (each run: ${s_play[*]}; target <= 16 in every run)"
if [ "$s_ok" = 1 ] && [ "$s_dropped" = 0 ] \
    && awk -v c="$session_ratio" -v s="$session_stall" -v t="$stop_stall" -v p="$play_stall" \
        'BEGIN { exit !(c <= 1.10 && s <= 16 && t <= 16 && p <= 16) }'; then
    echo "capture-session-bench: ok"
else
    echo "capture-session-bench: targets missed"
    status=1
fi

# ---- a day of takes and preview restarts: nothing the process holds grows
"$here/run-capture-soak-bench" | grep -v '^cycle ' || status=1
exit $status
