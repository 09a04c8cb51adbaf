#!/usr/bin/env bash
# Gaps in the music under load: xm-play plays the tune through a sound server
# of our own (tests/sound_server.sh: PulseAudio with a pipe sink paced by the
# system clock, its FIFO read into a file, or PipeWire's PulseAudio service
# with a null sink recorded by parec) while BUSY processes spin on the
# machine's cores; pcm-match then walks the capture against xm-render's
# stream and counts the silences the server had to insert because its client
# was late. One line per run, then the total.
#
#   bench/device_gaps.sh XM_PLAY XM_RENDER PCM_MATCH TUNE [RUNS] [SECONDS] [BUSY] [SERVER]
#
# Defaults: 10 runs of 12 s with 3 busy processes, through pulseaudio (or
# pipewire). Not part of make test: the count depends on the machine and what
# else runs on it.
set -uo pipefail
[ $# -ge 4 ] || { echo "usage: $0 XM_PLAY XM_RENDER PCM_MATCH TUNE [RUNS] [SECONDS] [BUSY] [SERVER]" >&2; exit 2; }
xm_play=$1 xm_render=$2 pcm_match=$3 tune=$4 runs=${5:-10} seconds=${6:-12} busy=${7:-3} server=${8:-pulseaudio}

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

. "$(dirname "$0")/../tests/sound_server.sh"
missing=$(sound_server_missing "$server")
[ -z "$missing" ] || { echo "device_gaps: $missing; nothing measured"; exit 0; }
[ ${#real_time[@]} != 0 ] || echo "device_gaps: real-time scheduling is refused here; the server runs at an ordinary priority"
# PipeWire's recording may miss the stream's start: found there by content.
find=()
[ "$server" = pipewire ] && find=(--find)

"$xm_render" "$tune" -o "$work/expected.raw" --volume 18 --seconds $((seconds + 10)) >/dev/null || exit 1
for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    pids+=($!)
done

runs_with_gaps=0
for run in $(seq "$runs"); do
    d=$work/run$run
    start_sound_server "$server" "$d" "$work/capture.raw" || exit 1
    "$xm_play" "$tune" --loop --volume 18 </dev/null >/dev/null 2>&1 &
    player=$!
    sleep "$seconds"
    kill -TERM "$player"
    wait "$player"
    stop_sound_server
    line=$("$pcm_match" "${find[@]}" "$work/capture.raw" "$work/expected.raw" "$seconds" | tr "\n" " ")
    gaps=$(sed -n 's/.*(\([0-9]*\) underruns.*/\1/p' <<<"$line")
    [ "${gaps:-1}" = 0 ] || runs_with_gaps=$((runs_with_gaps + 1))
    echo "run $run: ${line#pcm-match: }"
    rm -rf "$d" "$work/capture.raw"
done
echo "device_gaps: $runs_with_gaps of $runs runs had a gap through $server ($seconds s each, $busy busy processes)"
