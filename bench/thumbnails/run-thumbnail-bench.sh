#!/usr/bin/env bash
# Thumbnail benchmark: 1,000 camera-sized (12 MP) JPEGs against vipsthumbnail,
# the GUI thread's longest block while the strip fills, and a rescan of
# 10,000 files against find. Ends with "thumbnail-bench: ok" when all hold.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$("$here/optimized-build" "$here" thumbnail_bench) || { echo "thumbnail-bench: no optimized build"; exit 2; }
bench="$bin/thumbnail_bench"
[ -x "$bench" ] || { echo "thumbnail-bench: $bench not built"; exit 2; }
"$here/install-thumbnail-bench-deps" || { echo "thumbnail-bench: libvips-tools could not be installed"; exit 2; }
command -v convert >/dev/null || command -v vips >/dev/null || { echo "thumbnail-bench: no picture maker"; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/thumbnail-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
count=${THUMBNAIL_BENCH_COUNT:-1000}
w=190 h=118

# One 4000x3000 camera-like picture (noise over a gradient, quality 90),
# hard-linked under 1,000 names.
mkdir -p "$work/jpg" "$work/vips" "$work/many"
vips black "$work/b.v" 4000 3000 --bands 3 >/dev/null 2>&1
vips gaussnoise "$work/n.v" 4000 3000 --mean 128 --sigma 40 >/dev/null 2>&1
vips bandjoin "$work/n.v $work/n.v $work/n.v" "$work/n3.v" >/dev/null 2>&1
vips cast "$work/n3.v" "$work/src.jpg[Q=90]" uchar >/dev/null 2>&1
[ -s "$work/src.jpg" ] || { echo "thumbnail-bench: could not make the source picture"; exit 2; }
perl -e 'for my $i (1 .. $ARGV[2]) { link($ARGV[0], sprintf("%s/img%04d.jpg", $ARGV[1], $i)) or die "$!\n" }' \
    "$work/src.jpg" "$work/jpg" "$count"
cat "$work/src.jpg" >/dev/null # warm the page cache for both sides (one inode)

cpu_of() { local TIMEFORMAT='%3U %3S %3R' t; t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ); echo "$t"; }

ours=$(cpu_of "$bench" decode "$work/jpg" $w $h)
ref=$(cpu_of vipsthumbnail --size "${w}x${h}" -o "$work/vips/%s.jpg" "$work"/jpg/*.jpg)
our_cpu=$(awk '{ print $1 + $2 }' <<<"$ours")
ref_cpu=$(awk '{ print $1 + $2 }' <<<"$ref")
ref_wall=$(awk '{ print $3 * 1000 }' <<<"$ref")
cpu_ratio=$(awk -v a="$our_cpu" -v b="$ref_cpu" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 99) }')

fill=$("$bench" fill "$work/jpg" $w $h 2>/dev/null)
fill_ms=$(awk '/^fill_ms/ { print $2 }' <<<"$fill")
block_ms=$(awk '/^longest_block_ms/ { print $2 }' <<<"$fill")
block_cpu_ms=$(awk '/^longest_block_cpu_ms/ { print $2 }' <<<"$fill")
gap_ms=$(awk '/^longest_gap_ms/ { print $2 }' <<<"$fill")
gap_wait_ms=$(awk '/^longest_gap_wait_ms/ { print $2 }' <<<"$fill")
load=$(cut -d' ' -f1 /proc/loadavg)
fill_ratio=$(awk -v a="$fill_ms" -v b="$ref_wall" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 99) }')

# 10,000 small files for the rescan. It lists the folder, keeps the regular
# files that match the media patterns with their last-write times (a touched
# file must be noticed), sorts them and merges them with the previous listing;
# find is asked for the same listing: regular files with their times.
(cd "$work/many" && for i in $(seq -w 1 10000); do : > "f$i.jpg"; done)
rescan_ms=$("$bench" rescan "$work/many" 2>/dev/null | awk '/^rescan_ms/ { print $2 }')
find_run() { # <folder> [find arguments]: median ms of 7 runs, the process start included
    local folder=$1
    shift
    [ $# -gt 0 ] || set -- -maxdepth 1 -type f -printf '%T@ %p\n'
    for _ in 1 2 3 4 5 6 7; do
        s=$EPOCHREALTIME; find "$folder" "$@" >/dev/null; e=$EPOCHREALTIME
        awk -v a="$s" -v b="$e" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
    done | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
find_ms=$(find_run "$work/many")
mkdir -p "$work/none"
find_start_ms=$(find_run "$work/none")
find_names_ms=$(find_run "$work/many" -maxdepth 1) # names only, for comparison
rescan_ratio=$(awk -v a="$rescan_ms" -v b="$find_ms" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 99) }')

echo "cpu per thumbnail ratio: $cpu_ratio (ours ${our_cpu} s, vipsthumbnail ${ref_cpu} s for $count; target <= 1.0)"
echo "strip fill wall ratio: $fill_ratio (ours ${fill_ms} ms, vipsthumbnail ${ref_wall} ms; target <= 1.0)"
echo "longest GUI block while filling: ${block_ms} ms, ${block_cpu_ms} ms of it computing (the GUI thread held by" \
    "our work, not counting waits for" \
    "a processor held by others; longest wall gap ${gap_ms} ms, of which ${gap_wait_ms} ms such a wait;" \
    "load average $load on $(nproc) processors; target <= 16)"
echo "rescan ratio: $rescan_ratio (ours ${rescan_ms} ms: list, stat, match, sort, merge into the strip;" \
    "find -maxdepth 1 -type f -printf '%T@ %p' ${find_ms} ms, of which ${find_start_ms} ms starting find;" \
    "10000 files; target <= 1.5; plain find, names only: ${find_names_ms} ms)"
if awk -v c="$cpu_ratio" -v f="$fill_ratio" -v b="$block_ms" -v r="$rescan_ratio" \
    'BEGIN { exit !(c <= 1.0 && f <= 1.0 && b <= 16 && r <= 1.5) }'; then
    echo "thumbnail-bench: ok"
else
    echo "thumbnail-bench: targets missed"
    exit 1
fi
