#!/usr/bin/env bash
# What a person hears through a sound server: PulseAudio of our own (its
# own runtime folder, socket and home), with a pipe sink paced by the system
# clock whose FIFO is read into a file, sample for sample.
#   - The native viewer, five times: the tune at level 18, then Escape; the
#     capture holds the stream up to the key, then the same stream stepping
#     down the levels of the fade, each frame equal to xm-render's at that
#     level, down to level 2 or below, then silence; exit code 0. The time
#     from the key to the end of the process is printed.
#   - xm-play --no-loop on a short module that ends by itself (its order list
#     runs out after 8.3 s): the capture equals xm-render --no-loop's frames
#     to the last one, then silence; exit code 0.
#
#   tests/heard_through_server.sh VIEWER XM_PLAY XM_RENDER PCM_MATCH XM_COMPOSE TUNE TUNE_SCORE
#
# Exits 77 (skipped) when the host has no PulseAudio or no Xvfb, saying which.
set -uo pipefail

[ $# = 7 ] || { echo "usage: $0 VIEWER XM_PLAY XM_RENDER PCM_MATCH XM_COMPOSE TUNE TUNE_SCORE" >&2; exit 2; }
viewer=$1 xm_play=$2 xm_render=$3 pcm_match=$4 xm_compose=$5 tune=$6 score=$7

for tool in pulseaudio Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh test installs it); the disk-driver checks (viewer_screen, xm_play_fade) stand in"
        exit 77
    fi
done

# Everything this script starts is in pids and ends with it; its files are
# in one folder of its own.
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

failed=()
fail() {
    echo "FAIL: $*"
    failed+=("$*")
}

# The server and the FIFO's reader run in real time where allowed.
. "$(dirname "$0")/capture_real_time.sh"

# A fresh server for each run, so that every capture starts empty: starts it
# and the FIFO's reader into $1; leaves their ids in server_pid, reader_pid.
start_server() {
    local d=$work/server
    rm -rf "$d"
    mkdir -p "$d/run" "$d/home"
    export XDG_RUNTIME_DIR=$d/run PULSE_RUNTIME_PATH=$d/run PULSE_SERVER=unix:$d/pulse.sock
    HOME=$d/home pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --log-target=file:"$d/pulse.log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$d/pulse.sock" \
        -L "module-pipe-sink sink_name=capture file=$d/pulse.fifo format=s16le rate=48000 channels=2 use_system_clock_for_timing=yes" \
        >/dev/null 2>&1 &
    server_pid=$!
    pids+=("$server_pid")
    for _ in $(seq 100); do
        [ -p "$d/pulse.fifo" ] && [ -S "$d/pulse.sock" ] && break
        sleep 0.05
    done
    [ -p "$d/pulse.fifo" ] && [ -S "$d/pulse.sock" ] || { echo "FAIL: PulseAudio did not start"; cat "$d/pulse.log"; exit 1; }
    real_time_process "$server_pid"
    "${real_time[@]}" cat "$d/pulse.fifo" >"$1" &
    reader_pid=$!
    pids+=("$reader_pid")
}

# Lets the server play out what it holds, then ends it and the reader.
stop_server() {
    sleep 0.3
    kill "$server_pid" "$reader_pid" 2>/dev/null
    wait "$server_pid" "$reader_pid" 2>/dev/null
}

# --- The viewer: Escape's fade heard to level 2 or below, five runs ----------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; exit 77; }
export DISPLAY=":$(cat "$work/display")"

for level in $(seq 1 18); do
    "$xm_render" "$tune" -o "$work/level$level.raw" --volume "$level" --seconds 20 >/dev/null ||
        { echo "FAIL: xm-render did not render the tune at level $level"; exit 1; }
done
for run in 1 2 3 4 5; do
    start_server "$work/viewer$run.raw"
    "$viewer" >"$work/viewer.log" 2>&1 &
    viewer_pid=$!
    pids+=("$viewer_pid")
    for _ in $(seq 300); do
        xdotool search --name '^Orna Art Pack Viewer$' >/dev/null 2>&1 && break
        kill -0 "$viewer_pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 3
    # A viewer that outlives Escape by 5 s is ended by the watchdog (and fails).
    (sleep 5 && kill "$viewer_pid") >/dev/null 2>&1 &
    watchdog=$!
    t0=$(date +%s%N)
    xdotool key Escape
    wait "$viewer_pid"
    code=$?
    quit_ms=$((($(date +%s%N) - t0) / 1000000))
    kill "$watchdog" 2>/dev/null
    stop_server
    [ "$code" = 0 ] || fail "run $run: the viewer exited with code $code after Escape (143: still running 5 s after it)"
    echo "run $run: Escape to the end of the process: $quit_ms ms"
    "$pcm_match" "$work/viewer$run.raw" "$work/level18.raw" 2 --fade 18 "$work/level" 2 ||
        fail "run $run: the fade after Escape was not heard to level 2 or below"
done

# --- A song played once with --no-loop: heard to its last frame --------------
sed -e 's/^order .*/order 2 7/' -e 's/^length .*/length 2/' -e 's/^restart .*/restart 0/' "$score" >"$work/short.score"
"$xm_compose" "$work/short.score" "$work/short.xm" >/dev/null || { echo "FAIL: xm-compose did not build the module"; exit 1; }
"$xm_render" "$work/short.xm" -o "$work/once.raw" --no-loop --volume 18 >/dev/null ||
    { echo "FAIL: xm-render did not render the module"; exit 1; }
start_server "$work/played.raw"
"$xm_play" "$work/short.xm" --no-loop --volume 18 </dev/null >"$work/play.log" 2>&1
code=$?
stop_server
[ "$code" = 0 ] || fail "xm-play --no-loop exited with $code"
"$pcm_match" "$work/played.raw" "$work/once.raw" --whole ||
    fail "the song played once was not heard to its last frame"

[ ${#failed[@]} = 0 ] || exit 1
echo "PASS: through PulseAudio the viewer's fade was heard to level 2 or below in five runs, exit 0, and a song played once was heard to its last frame"
