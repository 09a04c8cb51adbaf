#!/usr/bin/env bash
# make bench: the channel update's share of the render time, for the corpus
# modules with the most channel updates per second (channels x ticks per
# second at the song's starting tempo). Each profile renders one pass of a
# module (xm-info's duration) over and over, about MUSIC_SECONDS of music in
# all, with xm-render pinned to one core, under perf's cpu-clock sampling;
# the share is channel_update's own samples over every sample of those
# processes (start and load included).
# Usage: bench/update_share.sh XM_RENDER XM_INFO [PROFILES [MUSIC_SECONDS [MODULE...]]]
set -euo pipefail
render=$1
info=$2
profiles=${3:-3}
music_seconds=${4:-10000}
shift $(($# < 4 ? $# : 4))
corpus=${ORNA_CORPUS:-$(dirname "$0")/../../shared/corpus/xm}

if ! command -v perf >/dev/null || ! perf record -q -e cpu-clock -o /dev/null -- true 2>/dev/null; then
    echo "update share: skipped (perf cannot sample here: install linux-perf, or lower kernel.perf_event_paranoid)"
    exit 0
fi
modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
    if [ ! -d "$corpus" ]; then
        echo "update share: skipped (no corpus at $corpus)"
        exit 0
    fi
    # channels (offset 68) x BPM (offset 78): updates per second, x 5/2.
    mapfile -t modules < <(for f in "$corpus"/*.xm; do
        set -- $(od -An -tu2 -j68 -N2 "$f") $(od -An -tu2 -j78 -N2 "$f")
        echo "$(($1 * $2)) $f"
    done | sort -rn | head -3 | cut -d' ' -f2-)
fi
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$(($(nproc) - 1))"); fi
data=$(mktemp)
trap 'rm -f "$data"' EXIT

echo "channel_update's share of the render time (own samples / all samples), $profiles profiles:"
for module in "${modules[@]}"; do
    frames=$("$info" "$module" | sed -n 's/^duration: .*(\([0-9]*\) frames).*/\1/p')
    pass=$(((frames + 47999) / 48000))
    repeats=$(((music_seconds + pass - 1) / pass))
    shares=()
    for _ in $(seq "$profiles"); do
        perf record -q -e cpu-clock -F 10000 -o "$data" -- "${pin[@]}" bash -c \
            'for _ in $(seq "$1"); do "$2" "$3" --seconds "$4" -o /dev/null >/dev/null; done' \
            _ "$repeats" "$render" "$module" "$pass" 2>/dev/null
        shares+=("$(perf report -i "$data" --no-children -n --sort symbol 2>/dev/null |
            awk '/^ *[0-9.]+%/ { all += $2 } /\] channel_update( |$)/ { own += $2 }
                 END { printf "%.2f%% (%d of %d)", all ? 100 * own / all : 0, own, all }')")
    done
    printf '  %s, %d x %d s: %s\n' "$(basename "$module")" "$repeats" "$pass" "${shares[*]}"
done
