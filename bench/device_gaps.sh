#!/usr/bin/env bash
# Gaps in the music under load: xm-play plays the tune through a PulseAudio of
# our own (pipe sink paced by the system clock, its FIFO read into a file)
# while BUSY processes spin on the machine's cores; pcm-match then walks the
# capture against xm-render's stream and counts the silences the server had
# to insert because its client was late. One line per run, then the total.
#
#   bench/device_gaps.sh XM_PLAY XM_RENDER PCM_MATCH TUNE [RUNS] [SECONDS] [BUSY]
#
# Defaults: 10 runs of 12 s with 3 busy processes. Not part of make test:
# the count depends on the machine and what else runs on it.
set -uo pipefail
[ $# -ge 4 ] || { echo "usage: $0 XM_PLAY XM_RENDER PCM_MATCH TUNE [RUNS] [SECONDS] [BUSY]" >&2; exit 2; }
xm_play=$1 xm_render=$2 pcm_match=$3 tune=$4 runs=${5:-10} seconds=${6:-12} busy=${7:-3}
command -v pulseaudio >/dev/null || { echo "device_gaps: PulseAudio is not installed; nothing measured"; exit 0; }

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

"$xm_render" "$tune" -o "$work/expected.raw" --volume 18 --seconds $((seconds + 10)) >/dev/null || exit 1
for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    pids+=($!)
done

# The server and the FIFO's reader run in real time where allowed.
. "$(dirname "$0")/../tests/capture_real_time.sh"
[ ${#real_time[@]} != 0 ] || echo "device_gaps: real-time scheduling is refused here; the server runs at an ordinary priority"

runs_with_gaps=0
for run in $(seq "$runs"); do
    d=$work/run$run
    mkdir -p "$d/run" "$d/home"
    export XDG_RUNTIME_DIR=$d/run PULSE_RUNTIME_PATH=$d/run PULSE_SERVER=unix:$d/pulse.sock
    HOME=$d/home pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$d/pulse.log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$d/pulse.sock" \
        -L "module-pipe-sink sink_name=capture file=$d/pulse.fifo format=s16le rate=48000 channels=2 use_system_clock_for_timing=yes" \
        >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 100); do [ -p "$d/pulse.fifo" ] && [ -S "$d/pulse.sock" ] && break; sleep 0.05; done
    real_time_process "$server"
    "${real_time[@]}" cat "$d/pulse.fifo" >"$d/capture.raw" &
    reader=$!
    "$xm_play" "$tune" --loop --volume 18 </dev/null >/dev/null 2>&1 &
    player=$!
    sleep "$seconds"
    kill -TERM "$player"
    wait "$player"
    sleep 0.3
    kill "$server" "$reader" 2>/dev/null
    wait "$server" "$reader" 2>/dev/null
    line=$("$pcm_match" "$d/capture.raw" "$work/expected.raw" "$seconds" | head -1)
    gaps=$(sed -n 's/.*(\([0-9]*\) underruns.*/\1/p' <<<"$line")
    [ "${gaps:-1}" = 0 ] || runs_with_gaps=$((runs_with_gaps + 1))
    echo "run $run: ${line#pcm-match: }"
    rm -f "$d/capture.raw"
done
echo "device_gaps: $runs_with_gaps of $runs runs had a gap ($seconds s each, $busy busy processes)"
