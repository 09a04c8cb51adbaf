#!/usr/bin/env bash
# xm-play's fade-outs, heard through SDL's disk audio driver (the file holds
# exactly what the device played): after q, and at the end of one pass, the
# capture holds the song at the volume level it played at, then the same
# stream stepping down the levels, each frame equal to xm-render's at that
# level, then silence; and xm-play exits with 0. The module is the tune cut
# to its first two patterns (one pass of 8.3 s), built from the tune's score.
#
#   tests/xm_play_fade.sh XM_PLAY XM_RENDER PCM_MATCH XM_COMPOSE TUNE_SCORE
set -uo pipefail

xm_play=$1
xm_render=$2
pcm_match=$3
xm_compose=$4
score=$5

if ! command -v script >/dev/null; then
    echo "FAIL: script (util-linux) is not installed; it gives xm-play the terminal it takes keys from"
    exit 1
fi

work=$(mktemp -d)
play_pid=""
cleanup() {
    [ -n "$play_pid" ] && kill "$play_pid" 2>/dev/null
    exec 4>&- 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

sed -e 's/^order .*/order 2 7/' -e 's/^length .*/length 2/' -e 's/^restart .*/restart 0/' "$score" >"$work/short.score"
"$xm_compose" "$work/short.score" "$work/short.xm" >/dev/null || { echo "FAIL: xm-compose did not build the module"; exit 1; }
for level in $(seq 1 25); do
    "$xm_render" "$work/short.xm" -o "$work/level$level.raw" --volume "$level" --seconds 20 >/dev/null ||
        { echo "FAIL: xm-render did not render level $level"; exit 1; }
done

# --- q after 3 s at level 25: the fade from 24 down is heard, then the end ----
# xm-play takes keys only from a terminal: script gives it one, and q is
# written into it through a FIFO.
mkfifo "$work/keys"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/q.raw" \
    script -q -e -c "'$xm_play' '$work/short.xm'" /dev/null <"$work/keys" >"$work/q.log" 2>&1 &
play_pid=$!
exec 4>"$work/keys"
sleep 3
t0=$(now_ms)
printf q >&4
for _ in $(seq 500); do
    kill -0 "$play_pid" 2>/dev/null || break
    sleep 0.01
done
quit_ms=$(($(now_ms) - t0))
if kill -0 "$play_pid" 2>/dev/null; then
    fail "xm-play still runs 5 s after q"
else
    wait "$play_pid"
    code=$?
    [ "$code" = 0 ] || fail "xm-play exited with $code after q"
fi
play_pid=""
exec 4>&-
echo "q to the end of the process: $quit_ms ms"
"$pcm_match" "$work/q.raw" "$work/level25.raw" 2 --fade 25 "$work/level" 2 ||
    fail "after q the device did not play the fade to its end"

# --- One pass at level 18, then the fade over what follows it ----------------
t0=$(now_ms)
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/pass.raw" "$xm_play" "$work/short.xm" --volume 18 \
    </dev/null >"$work/pass.log" 2>&1
code=$?
echo "one pass of 8.344 s played, faded and ended in $(($(now_ms) - t0)) ms"
[ "$code" = 0 ] || fail "xm-play exited with $code after one pass"
"$pcm_match" "$work/pass.raw" "$work/level18.raw" 8.344 --fade 18 "$work/level" 2 ||
    fail "the pass and the fade after it are not what xm-render renders"

if [ "$failures" != 0 ]; then
    echo "--- xm-play's output after q"
    cat "$work/q.log"
    exit 1
fi
echo "PASS: after q and after one pass xm-play's fade is heard to its end, exit 0"
