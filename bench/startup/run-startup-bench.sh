#!/usr/bin/env bash
# Start-up benchmark of the real program (offscreen, a fresh HOME per run):
# the time from process start to the first painted main window with an empty
# media folder and with a media folder of 10,000 small JPEGs in 50
# sub-folders, the window starting in the sub-folder that holds most of them;
# and the resident memory once the thumbnail strip of that folder has
# filled, against the empty start. Then starts in folders of 20,000 files
# (the same picture, and empty files) and takes the longest time the window's
# event loop was held from the first paint until the strip has filled. The
# program logs these moments through ORVANTA_STARTUP_LOG. Ends with
# "startup-bench: ok" when all targets hold.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$("$here/optimized-build" "$here" orvanta orvanta_resources) || { echo "startup-bench: no optimized build"; exit 2; }
program="$bin/../program/orvanta"
[ -x "$program" ] || { echo "startup-bench: $program not built"; exit 2; }
"$here/install-thumbnail-bench-deps" || { echo "startup-bench: libvips-tools could not be installed"; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/startup-bench-XXXXXX")
pid=
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
runs=${STARTUP_BENCH_RUNS:-7}
folders=50 total=10000 big=${STARTUP_BENCH_BIG:-5100}
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="*.info=false;*.debug=false"
export GST_REGISTRY="$work/gst-registry.bin" # built once, not by every run

# One small picture (640x480, noise, quality 85), hard-linked under every name.
vips gaussnoise "$work/n.v" 640 480 --mean 128 --sigma 30 >/dev/null 2>&1
vips bandjoin "$work/n.v $work/n.v $work/n.v" "$work/n3.v" >/dev/null 2>&1
vips cast "$work/n3.v" "$work/pic.jpg[Q=85]" uchar >/dev/null 2>&1
[ -s "$work/pic.jpg" ] || { echo "startup-bench: could not make the picture"; exit 2; }
mkdir -p "$work/empty" "$work/media"
start_folder="$work/media/Visit 01"
for f in $(seq -w 1 $folders); do mkdir "$work/media/Visit $f"; done
each=$(( (total - big) / (folders - 1) ))
links() { # <folder> <count>: hard links named IMG_0001.jpg...
    perl -e 'for my $i (1 .. $ARGV[2]) { link($ARGV[0], sprintf("%s/IMG_%04d.jpg", $ARGV[1], $i)) or die "$!\n" }' \
        "$work/pic.jpg" "$1" "$2"
}
links "$start_folder" "$big"
for f in $(seq -w 2 $folders); do links "$work/media/Visit $f" "$each"; done
listed=$(find "$work/media" -name '*.jpg' | wc -l)
many=20000
mkdir -p "$work/many/Pictures" "$work/many/Empty"
links "$work/many/Pictures" "$many"
perl -e 'for my $i (1 .. $ARGV[1]) { open(my $f, ">", sprintf("%s/IMG_%05d.jpg", $ARGV[0], $i)) or die "$!\n" }' \
    "$work/many/Empty" "$many"

# A seeded configuration: one start in a template HOME makes the settings file.
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
start_program() { # <home> <log>; sets pid
    local home=$1 log=$2
    mkdir -p "$home/run" && chmod 700 "$home/run"
    ( echo "start $(now_us)" >"$log"
      exec env HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
          XDG_CACHE_HOME="$home/.cache" ORVANTA_STARTUP_LOG="$log" "$program" >/dev/null 2>&1 ) &
    pid=$!
}
wait_for_line() { # <log> <word> <seconds>
    local deadline=$((SECONDS + $3))
    until grep -q "^$2 " "$1" 2>/dev/null; do
        [ $SECONDS -ge $deadline ] && return 1
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
}
stop_program() {
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
start_program "$work/template" "$work/seed.log"
wait_for_line "$work/seed.log" strip-filled 120 || { echo "startup-bench: the program did not start"; exit 2; }
stop_program
ini=$(find "$work/template" -name Orvanta.ini | head -n 1)
[ -n "$ini" ] || { echo "startup-bench: no settings file was written"; exit 2; }
ini_rel=${ini#"$work/template/"}

# The two settings: the media folder and the folder the window starts in.
make_home() { # <name> <top folder> <start folder>
    cp -a "$work/template" "$work/$1"
    sed -i -e "s|^JamPathEdit_MediaDirectory.Path=.*|JamPathEdit_MediaDirectory.Path=\"$2\"\r|" \
        -e "s|^EditLastThumbnailDir.Text=.*|EditLastThumbnailDir.Text=\"$3\"\r|" "$work/$1/$ini_rel"
}
make_home empty-home "$work/empty" "$work/empty"
make_home big-home "$work/media" "$start_folder"
make_home pictures-home "$work/many" "$work/many/Pictures"
make_home empty-files-home "$work/many" "$work/many/Empty"
mkdir -p "$work/many/Small"
links "$work/many/Small" 3
make_home small-home "$work/many" "$work/many/Small"
# A tree of 2,000 folders below 40.
mkdir -p "$work/tree"
perl -e 'for my $i (1 .. 40) { for my $j (1 .. 49) { mkdir(sprintf("%s/F%02d", $ARGV[0], $i)); mkdir(sprintf("%s/F%02d/S%02d", $ARGV[0], $i, $j)) or die "$!\n" } }' "$work/tree"
links "$work/tree/F01" 3
make_home tree-home "$work/tree" "$work/tree/F01"
tree_folders=$(find "$work/tree" -mindepth 1 -type d | wc -l)
# The small picture with 50 MB of comments and XMP blocks after its start.
perl -e 'local $/; open(my $in, "<", $ARGV[0]) or die; my $jpg = <$in>;
    my $blob = "x" x 65000; my $out = substr($jpg, 0, 2);
    for my $i (1 .. 800) { my $p = $i % 2 ? $blob : "http://ns.adobe.com/xap/1.0/\0" . $blob;
        $out .= pack("CCn", 0xFF, $i % 2 ? 0xFE : 0xE1, length($p) + 2) . $p }
    open(my $o, ">", $ARGV[1]) or die; print $o $out . substr($jpg, 2)' "$work/pic.jpg" "$work/many/Small/fat.jpg"
cp "$work/pic.jpg" "$work/many/Small/bare.jpg"

measure() { # <home template> <run>; prints "<first paint ms> <rss kB>"
    local home="$work/run-$1-$2" log="$work/run-$1-$2.log"
    cp -a "$work/$1" "$home"
    start_program "$home" "$log"
    if ! wait_for_line "$log" strip-filled 120; then
        stop_program
        echo "failed"
        return
    fi
    local rss
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    stop_program
    awk -v rss="$rss" '/^start / { s = $2 } /^first-paint / { p = $2 } /^strip-filled / { n = $3 }
        END { printf "%.1f %d %d\n", (p - s) / 1000, rss, n }' "$log"
    rm -rf "$home"
}
measure_block() { # <home template> <run>; prints "<longest block ms> <items> <cpu ms>"
    local home="$work/run-$1-$2" log="$work/run-$1-$2.log"
    cp -a "$work/$1" "$home"
    start_program "$home" "$log"
    if ! wait_for_line "$log" longest-block 60; then
        stop_program
        echo "failed"
        return
    fi
    stop_program
    awk '/^strip-filled / { n = $3 } /^longest-block / { b = $3; c = $4 } END { printf "%.1f %d %.1f\n", b / 1000, n, c / 1000 }' "$log"
    rm -rf "$home"
}
measure_step() { # <home template> <run> <step> [arriving folder]; prints "<block ms> <items> <step ms> <memory kB> <cpu ms>"
    local home="$work/run-$1-$2" log="$work/run-$1-$2.log"
    cp -a "$work/$1" "$home"
    ORVANTA_STARTUP_STEP=$3 start_program "$home" "$log"
    if ! wait_for_line "$log" step-start 60; then
        stop_program
        echo "failed"
        return
    fi
    local before after
    before=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    [ -n "${4:-}" ] && links "$4" "$many"
    if ! wait_for_line "$log" step-block 120; then
        stop_program
        echo "failed"
        return
    fi
    after=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    stop_program
    awk -v grow=$((after - before)) '/^step-start / { s = $2 } /^step-filled / { f = $2; n = $3 } /^step-block / { b = $3; c = $4 }
        END { printf "%.1f %d %.1f %d %.1f\n", b / 1000, n, (f - s) / 1000, grow, c / 1000 }' "$log"
    rm -rf "$home"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }

: >"$work/empty.txt"
: >"$work/big.txt"
for r in $(seq 1 "$runs"); do
    measure empty-home "$r" >>"$work/empty.txt"
    measure big-home "$r" >>"$work/big.txt"
done
if grep -q failed "$work/empty.txt" "$work/big.txt"; then
    echo "startup-bench: a start did not reach a filled thumbnail strip"
    exit 1
fi
# Each start showed the folder meant for it.
if awk '$3 != 0 { exit 1 }' "$work/empty.txt" && awk -v n="$big" '$3 != n { exit 1 }' "$work/big.txt"; then :; else
    echo "startup-bench: the window did not start in the folders set up for it (items: empty" \
        "$(awk '{ printf "%s ", $3 }' "$work/empty.txt")big $(awk '{ printf "%s ", $3 }' "$work/big.txt"))"
    exit 1
fi
empty_ms=$(awk '{ print $1 }' "$work/empty.txt" | median)
big_ms=$(awk '{ print $1 }' "$work/big.txt" | median)
empty_kb=$(awk '{ print $2 }' "$work/empty.txt" | median)
big_kb=$(awk '{ print $2 }' "$work/big.txt" | median)
time_ratio=$(awk -v a="$big_ms" -v b="$empty_ms" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 99) }')
rss_ratio=$(awk -v a="$big_kb" -v b="$empty_kb" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 99) }')

echo "media folder: $listed JPEGs of 640x480 in $folders sub-folders; the window starts in one holding $big"
echo "first paint ratio: $time_ratio (big folder ${big_ms} ms, empty folder ${empty_ms} ms, median of $runs; target <= 1.2)"
echo "first paint of each run (ms): empty $(awk '{ printf "%s ", $1 }' "$work/empty.txt")big" \
    "$(awk '{ printf "%s ", $1 }' "$work/big.txt")"
echo "resident memory ratio: $rss_ratio (big folder strip filled ${big_kb} kB, empty start ${empty_kb} kB; target <= 3.0)"

# ---- folders of 20,000 files: the longest block of the event loop.
block_runs=${STARTUP_BENCH_BLOCK_RUNS:-3}
: >"$work/pictures.txt"
: >"$work/empty-files.txt"
for r in $(seq 1 "$block_runs"); do
    measure_block pictures-home "$r" >>"$work/pictures.txt"
    measure_block empty-files-home "$r" >>"$work/empty-files.txt"
done
if grep -q failed "$work/pictures.txt" "$work/empty-files.txt"; then
    echo "startup-bench: a start in a folder of $many files did not reach a filled thumbnail strip"
    exit 1
fi
if awk -v n="$many" '$2 != n { exit 1 }' "$work/pictures.txt" "$work/empty-files.txt"; then :; else
    echo "startup-bench: the window did not show the $many files of its folder"
    exit 1
fi
pictures_block=$(awk '{ print $1 }' "$work/pictures.txt" | median)
empty_block=$(awk '{ print $1 }' "$work/empty-files.txt" | median)
echo "longest block in a folder of $many files: pictures ${pictures_block} ms, empty files ${empty_block} ms" \
    "(median of $block_runs)"
echo "longest block of each run (ms): pictures $(awk '{ printf "%s ", $1 }' "$work/pictures.txt")empty files" \
    "$(awk '{ printf "%s ", $1 }' "$work/empty-files.txt")"

# ---- steps after a start in a small folder.
: >"$work/switch.txt"
: >"$work/arrive.txt"
: >"$work/tree.txt"
: >"$work/fat.txt"
: >"$work/bare.txt"
for r in $(seq 1 "$block_runs"); do
    measure_step small-home "$r" "switch:$work/many/Pictures" >>"$work/switch.txt"
    mkdir -p "$work/many/Arrive$r"
    make_home "arrive-home-$r" "$work/many" "$work/many/Arrive$r"
    measure_step "arrive-home-$r" "$r" "arrive:$many" "$work/many/Arrive$r" >>"$work/arrive.txt"
    rm -rf "$work/many/Arrive$r" "$work/arrive-home-$r"
    measure_step tree-home "$r" tree >>"$work/tree.txt"
    measure_step small-home "$r" "open:$work/many/Small/fat.jpg" >>"$work/fat.txt"
    measure_step small-home "$r" "open:$work/many/Small/bare.jpg" >>"$work/bare.txt"
done
if grep -q failed "$work/switch.txt" "$work/arrive.txt" "$work/tree.txt" "$work/fat.txt" "$work/bare.txt"; then
    echo "startup-bench: a step after the start did not settle"
    exit 1
fi
if awk -v n="$many" '$2 != n { exit 1 }' "$work/switch.txt" "$work/arrive.txt"; then :; else
    echo "startup-bench: the strip did not show the $many files after the switch or their arrival"
    exit 1
fi
runs_of() { awk '{ printf "%s ", $1 }' "$1"; }
worst() { awk 'BEGIN { m = 0 } { if ($1 > m) m = $1 } END { print m }' "$@"; }
fat_ms=$(awk '{ print $3 }' "$work/fat.txt" | median)
bare_ms=$(awk '{ print $3 }' "$work/bare.txt" | median)
fat_kb=$(awk '{ print $4 }' "$work/fat.txt" | median)
bare_kb=$(awk '{ print $4 }' "$work/bare.txt" | median)
echo "longest block of each run (ms): switch to $many pictures $(runs_of "$work/switch.txt")"
echo "longest block of each run (ms): $many pictures arriving $(runs_of "$work/arrive.txt")"
echo "longest block of each run (ms): tree of $tree_folders listed folders read again $(runs_of "$work/tree.txt")"
echo "longest block of each run (ms): viewer, JPEG with 50 MB of metadata $(runs_of "$work/fat.txt")bare $(runs_of "$work/bare.txt")"
echo "viewer: JPEG with 50 MB of metadata shown in ${fat_ms} ms, memory +${fat_kb} kB; the bare picture ${bare_ms} ms," \
    "+${bare_kb} kB (median of $block_runs; target: within 100 ms and 20 MB of the bare picture)"
# A busy machine takes the processor away from the window's thread: its own
# time within each longest block tells waiting from working.
cpu_of() { awk -v f="$2" '{ printf "%s ", $f }' "$1"; }
echo "window thread's own time within each longest block (ms): start pictures $(cpu_of "$work/pictures.txt" 3)" \
    "empty files $(cpu_of "$work/empty-files.txt" 3)switch $(cpu_of "$work/switch.txt" 5)arriving" \
    "$(cpu_of "$work/arrive.txt" 5)tree $(cpu_of "$work/tree.txt" 5)viewer $(cpu_of "$work/fat.txt" 5)bare" \
    "$(cpu_of "$work/bare.txt" 5)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
longest=$(worst "$work/pictures.txt" "$work/empty-files.txt" "$work/switch.txt" "$work/arrive.txt" "$work/tree.txt" \
    "$work/fat.txt" "$work/bare.txt")
echo "longest block of every run of every case: ${longest} ms (target <= 33)"
if awk -v t="$time_ratio" -v m="$rss_ratio" -v l="$longest" -v fm="$fat_ms" -v bm="$bare_ms" -v fk="$fat_kb" \
    -v bk="$bare_kb" 'BEGIN { exit !(t <= 1.2 && m <= 3.0 && l <= 33 && fm <= bm + 100 && fk <= bk + 20480) }'; then
    echo "startup-bench: ok"
else
    echo "startup-bench: targets missed"
    exit 1
fi
