#!/usr/bin/env bash
# The viewer and an X screen that answers late: started while its screen is
# still starting (a session starting its programs, a loaded machine), it
# waits for the screen and shows its window there; with no screen at all it
# says so in one line and exits with 1 within a few seconds.
#
#   tests/viewer_late_screen.sh VIEWER
set -uo pipefail
program=$1
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh test)"; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A display number nothing holds.
display=""
for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=$n; break; }
done
[ -n "$display" ] || { echo "SKIP: no free display number"; exit 77; }

# No screen: one line, exit 1.
t0=$(date +%s%N)
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$display" SDL_AUDIODRIVER=dummy "$program" >"$work/none.log" 2>&1
code=$?
ms=$((($(date +%s%N) - t0) / 1000000))
grep -q "^orna-viewer: no display to open the window on (no screen could be reached)$" "$work/none.log" ||
    fail "with no screen the viewer said: $(cat "$work/none.log")"
[ "$code" = 1 ] || fail "with no screen the viewer exited with $code"
echo "no screen: exit $code after $ms ms"

# The screen comes a second after the viewer: the window shows there.
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$display" SDL_AUDIODRIVER=dummy "$program" >"$work/late.log" 2>&1 &
viewer=$!
pids+=("$viewer")
sleep 1
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
window=""
for _ in $(seq 200); do
    window=$(DISPLAY=":$display" xdotool search --onlyvisible --name '^Orna Art Pack Viewer$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$viewer" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    fail "a screen that came a second late got no window: $(cat "$work/late.log")"
else
    echo "a screen a second late: the window shows there"
    # Escape through the keyboard (no window manager: the key goes to the
    # window under the pointer, the screen's centre). A viewer that has not
    # taken its first key yet gets it again, three times at most; one still
    # running after that is ended and fails.
    for _ in 1 2 3; do
        DISPLAY=":$display" xdotool key Escape
        for _ in $(seq 30); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$viewer" 2>/dev/null || break
    done
    if kill -0 "$viewer" 2>/dev/null; then
        kill "$viewer"
        wait "$viewer"
        fail "the viewer still ran 9 s after Escape: $(cat "$work/late.log")"
    else
        wait "$viewer"
        code=$?
        [ "$code" = 0 ] || fail "Escape ended it with $code"
    fi
fi
[ "$failures" = 0 ]
