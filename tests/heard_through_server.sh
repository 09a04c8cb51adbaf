#!/usr/bin/env bash
# What a person hears through a sound server: through each of PulseAudio
# and PipeWire's PulseAudio service, a server of our own (its own runtime
# folder, socket and home), captured sample for sample (tests/sound_server.sh).
#   - The native viewer, five times: the tune at level 18, then Escape; the
#     capture holds the stream up to the key, then the same stream stepping
#     down the levels of the fade, each frame equal to xm-render's at that
#     level, down to level 2 or below, then silence; exit code 0. The time
#     from the key to the end of the process is printed; a run that fails
#     prints the viewer's own messages.
#   - xm-play --no-loop on a short module that ends by itself (its order list
#     runs out after 8.3 s): the capture equals xm-render --no-loop's frames
#     to the last one, then silence; exit code 0.
# Nothing may be skipped or repeated; silence a server inserts while its
# client is late is allowed (pcm-match). PipeWire's recording may miss the
# stream's start, so there the stream is found in it by content; a PipeWire
# capture that breaks off later gets one more run, which the output says.
#
#   tests/heard_through_server.sh VIEWER XM_PLAY XM_RENDER PCM_MATCH XM_COMPOSE TUNE TUNE_SCORE
#
# A server that is not installed or does not start is skipped with a line
# saying why; exits 77 (skipped) when neither runs, or without Xvfb.
set -uo pipefail

[ $# = 7 ] || { echo "usage: $0 VIEWER XM_PLAY XM_RENDER PCM_MATCH XM_COMPOSE TUNE TUNE_SCORE" >&2; exit 2; }
viewer=$1 xm_play=$2 xm_render=$3 pcm_match=$4 xm_compose=$5 tune=$6 score=$7

for tool in Xvfb xdotool; do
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

. "$(dirname "$0")/sound_server.sh"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>"$work/xvfb.log" &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "SKIP: Xvfb did not start: $(tail -1 "$work/xvfb.log")"; exit 77; }
export DISPLAY=":$(cat "$work/display")"
# The viewer starts only once the screen has answered a client: a fresh Xvfb
# that has given its number has been seen to refuse a program's first
# connection on a loaded machine (viewer_screen.sh), and the viewer, finding
# no screen, ends at once with 1.
wait_for xdotool getdisplaygeometry >/dev/null 2>&1 ||
    { echo "FAIL: the screen $DISPLAY answers no client: $(tail -1 "$work/xvfb.log")"; exit 1; }

for level in $(seq 1 18); do
    "$xm_render" "$tune" -o "$work/level$level.raw" --volume "$level" --seconds 20 >/dev/null ||
        { echo "FAIL: xm-render did not render the tune at level $level"; exit 1; }
done
sed -e 's/^order .*/order 2 7/' -e 's/^length .*/length 2/' -e 's/^restart .*/restart 0/' "$score" >"$work/short.score"
"$xm_compose" "$work/short.score" "$work/short.xm" >/dev/null || { echo "FAIL: xm-compose did not build the module"; exit 1; }
"$xm_render" "$work/short.xm" -o "$work/once.raw" --no-loop --volume 18 >/dev/null ||
    { echo "FAIL: xm-render did not render the module"; exit 1; }

# A fresh server for each run, so that every capture starts empty.
start_server() {
    rm -rf "$work/server"
    start_sound_server "$server" "$work/server" "$1" >"$work/why" || { fail "$server: $(cat "$work/why")"; return 1; }
}

servers_run=0
for server in pulseaudio pipewire; do
    missing=$(sound_server_missing "$server")
    if [ -n "$missing" ]; then
        echo "SKIP ($server): $missing"
        continue
    fi
    # One try first: where the server cannot start at all, it is skipped.
    rm -rf "$work/server"
    if ! start_sound_server "$server" "$work/server" "$work/probe.raw" >"$work/why"; then
        echo "SKIP ($server): $(cat "$work/why")"
        continue
    fi
    stop_sound_server
    servers_run=$((servers_run + 1))
    find=()
    [ "$server" = pipewire ] && find=(--find)

    # --- The viewer: Escape's fade heard to level 2 or below, five runs ------
    # PipeWire's capture is a recording client of the server (parec), which
    # loses what it is late to take, where PulseAudio's pipe sink writes every
    # frame: a PipeWire run whose capture breaks off with the viewer's exit
    # code 0 gets one more run, and says so.
    for run in 1 2 3 4 5; do
      for attempt in 1 2; do
        log=$work/viewer-$server-$run.log
        capture=$work/viewer-$server-$run.raw
        start_server "$capture" || continue 2
        "$viewer" >"$log" 2>&1 &
        viewer_pid=$!
        pids+=("$viewer_pid")
        for _ in $(seq 300); do
            xdotool search --name '^Orna Art Pack Viewer$' >/dev/null 2>&1 && break
            kill -0 "$viewer_pid" 2>/dev/null || break
            sleep 0.1
        done
        sleep 3
        ok=1
        kill -0 "$viewer_pid" 2>/dev/null || { ok=0; fail "$server run $run: the viewer ended before Escape"; }
        # A viewer that outlives Escape by 5 s is ended by the watchdog (and fails).
        (sleep 5 && kill "$viewer_pid") >/dev/null 2>&1 &
        watchdog=$!
        t0=$(date +%s%N)
        xdotool key Escape
        wait "$viewer_pid"
        code=$?
        quit_ms=$((($(date +%s%N) - t0) / 1000000))
        kill "$watchdog" 2>/dev/null
        stop_sound_server
        echo "$server run $run: Escape to the end of the process: $quit_ms ms"
        [ "$code" = 0 ] || { ok=0; fail "$server run $run: the viewer exited with code $code (143: still running 5 s after Escape)"; }
        if ! "$pcm_match" "${find[@]}" "$capture" "$work/level18.raw" 2 --fade 18 "$work/level" 2; then
            if [ "$ok" = 1 ] && [ "$server" = pipewire ] && [ "$attempt" = 1 ]; then
                echo "$server run $run: the capture breaks off (above); the run once more"
                continue
            fi
            ok=0
            fail "$server run $run: the fade after Escape was not heard to level 2 or below"
        fi
        if [ "$ok" = 0 ]; then
            echo "--- the viewer's output in $server run $run:"
            cat "$log"
            echo "---"
        fi
        break
      done
    done

    # --- A song played once with --no-loop: heard to its last frame ----------
    # (One more run where PipeWire's capture breaks off, as above.)
    for attempt in 1 2; do
        start_server "$work/played-$server.raw" || continue 2
        "$xm_play" "$work/short.xm" --no-loop --volume 18 </dev/null >"$work/play.log" 2>&1
        code=$?
        stop_sound_server
        [ "$code" = 0 ] || { fail "$server: xm-play --no-loop exited with $code"; cat "$work/play.log"; break; }
        "$pcm_match" "${find[@]}" "$work/played-$server.raw" "$work/once.raw" --whole && break
        if [ "$server" = pipewire ] && [ "$attempt" = 1 ]; then
            echo "$server: the capture of the song played once breaks off (above); it is played once more"
            continue
        fi
        fail "$server: the song played once was not heard to its last frame"
    done
done

[ "$servers_run" = 0 ] && { echo "SKIP: no sound server could run here"; exit 77; }
[ ${#failed[@]} = 0 ] || exit 1
echo "PASS: through $servers_run sound server(s) the viewer's fade was heard to level 2 or below in five runs each, exit 0, and a song played once was heard to its last frame"
