#!/usr/bin/env bash
# Runs the Windows executables under Wine in a virtual display, each with a
# fresh prefix, and checks what a person would see and hear:
#   the window centred with the region's shape, picture 0 in the pane after
#   its automatic scroll, Right and Left paging, Up and Down scrolling, the
#   wheel over the pane scrolling three 6-pixel steps a notch and stopping at
#   the top, a drag of the skin moving the window with the pointer and a press
#   on the pane not moving it, Escape fading and quitting with exit code 0,
#   and the music it played (captured from a PulseAudio pipe sink) equal
#   sample for sample to xm-render's, up to Escape at level 18 and after it
#   stepping down the levels of the fade to silence; then the mixer's
#   bit-for-bit tests built for the same target; then the WAV example built
#   against the player's DLL and against its static library, whose files must
#   equal xm-render's byte for byte; then the Windows viewer orna-pack makes
#   of the tests' own pack, its pictures, paging, scrolling, music and quit.
#
# The 64-bit build (build-windows/orna-viewer64.exe) runs under 64-bit Wine on
# every machine. The 32-bit build (build-windows/orna-viewer.exe, the one we
# ship) runs under 32-bit Wine where the kernel can execute 32-bit programs;
# where it cannot, that run is skipped with the reason, and the build step has
# still checked the 32-bit executable's imports and code size.
#
#   tests/windows/test-windows.sh [ZIP]     every run this machine can do;
#                                           with ZIP (scripts/package-zips.sh
#                                           windows), on the programs and
#                                           libraries unpacked from it instead
#                                           of build-windows/'s
#   tests/windows/test-windows.sh --run 32  one run (32 or 64), used by the
#                                           above
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

if [ "${1:-}" != --run ]; then
    if [ -n "${1:-}" ]; then
        unpacked=$(mktemp -d /tmp/orna-zip.XXXXXX)
        trap 'rm -rf "$unpacked"' EXIT
        unzip -q "$1" -d "$unpacked"
        export ORNA_WINDOWS_DIR=$(echo "$unpacked"/*)
        echo "test-windows: checking the programs and libraries unpacked from $(basename "$1")"
    fi
    if reason=$("$root/scripts/host-runs-32bit.sh"); then
        "$0" --run 32
    else
        echo "test-windows: the 32-bit run is skipped: $reason; the 64-bit run is the check"
    fi
    "$0" --run 64
    exit 0
fi

bits=$2
# The programs and libraries checked: build-windows/'s, or a zip's.
dir=${ORNA_WINDOWS_DIR:-$root/build-windows}
case "$bits" in
    32) exe=$dir/orna-viewer.exe kernels=$root/build-windows/mixer-kernel-tests.exe
        loader=/usr/lib/wine/wine arch=win32 triplet=i686-w64-mingw32 ;;
    64) exe=$dir/orna-viewer64.exe kernels=$root/build-windows/mixer-kernel-tests64.exe
        loader=/usr/lib/wine/wine64 arch=win64 triplet=x86_64-w64-mingw32 ;;
    *) echo "test-windows: --run takes 32 or 64" >&2; exit 2 ;;
esac
[ -f "$exe" ] || { echo "test-windows: $exe is missing (make windows builds it)" >&2; exit 1; }
[ -x "$loader" ] || { echo "test-windows: $loader is missing (scripts/install-deps.sh windows installs it)" >&2; exit 1; }
host=$root/build-windows/host
assets=$host/assets
work=$(mktemp -d /tmp/orna-wine.XXXXXX)
pids=()
tag="test-windows ($bits-bit)"

cleanup() {
    set +e
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$tag: FAIL: $*"; exit 1; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# Virtual display on a free display number, depth 24 for exact colours.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

# PulseAudio with a pipe sink paced by the system clock: sample-exact capture.
mkdir -p "$work/pulse-run" "$work/home"
export XDG_RUNTIME_DIR=$work/pulse-run PULSE_RUNTIME_PATH=$work/pulse-run PULSE_SERVER=unix:$work/pulse.sock
HOME=$work/home pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=file:"$work/pulse.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock" \
    -L "module-pipe-sink sink_name=capture file=$work/pulse.fifo format=s16le rate=48000 channels=2 use_system_clock_for_timing=yes" \
    >/dev/null 2>&1 &
server_pid=$!
pids+=("$server_pid")
for _ in $(seq 100); do [ -p "$work/pulse.fifo" ] && break; sleep 0.1; done
[ -p "$work/pulse.fifo" ] || fail "PulseAudio did not start"
# The server and the FIFO's reader run in real time where allowed.
. "$root/tests/capture_real_time.sh"
real_time_process "$server_pid"
"${real_time[@]}" cat "$work/pulse.fifo" >"$work/capture.raw" &
pids+=($!)

# A fresh prefix of the executable's kind, every program in it started by
# the matching loader; Managed=N so that windows close at once and keys
# arrive without a window manager.
export WINEPREFIX=$work/prefix WINEARCH=$arch WINELOADER=$loader WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
t0=$(now)
"$loader" wineboot -i >/dev/null 2>&1
"$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
echo "$tag: Wine prefix ready in $(since "$t0") s"

shot() { import -window root -depth 8 "ppm:$work/$1.ppm"; }
# Where the window stands: centred at first, ((1024 - 720) / 2, (768 - 700) / 2).
win_x=152 win_y=34
# Polls until the screen shows the window at (win_x, win_y) with picture $1
# at offset $2 (or times out).
expect_screen() {
    local deadline=$(( $(date +%s) + ${3:-10} )) line=""
    while :; do
        shot screen
        if line=$("$host/bin/screen-check" "$work/screen.ppm" "$work/desktop.ppm" "$assets" "$win_x" "$win_y" "$1" "$2"); then
            echo "$tag: $line"
            return 0
        fi
        [ "$(date +%s)" -lt "$deadline" ] || { echo "$line"; convert "$work/screen.ppm" /tmp/orna-wine$bits-fail.png; fail "screen is not picture $1 at offset $2 (screenshot /tmp/orna-wine$bits-fail.png)"; }
        sleep 0.2
    done
}

# Waits for a window named $1 (a regular expression), up to 20 s.
wait_window() {
    for _ in $(seq 200); do
        xdotool search --name "$1" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "no window named $1 appeared"
}
# Presses Escape and checks that the viewer ($viewer) ends with code 0.
quit_with_escape() {
    local status=0
    xdotool key Escape
    for _ in $(seq 1000); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.01; done
    kill -0 "$viewer" 2>/dev/null && fail "the viewer did not quit after Escape"
    wait "$viewer" || status=$?
    [ "$status" = 0 ] || fail "exit code $status after Escape"
}

shot desktop
t_start=$(now)
"$loader" "$exe" >"$work/wine.log" 2>&1 &
viewer=$!
wait_window '^Orna Art Pack Viewer$'

# Picture 0 scrolls itself 190 pixels up over 3.8 s; the window sits centred
# at ((1024 - 720) / 2, (768 - 700) / 2) with the region's shape.
expect_screen 0 -190 15
xdotool key Right
expect_screen 1 0
xdotool key Left
expect_screen 0 0
sleep 0.5
expect_screen 0 0 1    # no second automatic scroll
xdotool key Up Up Up
expect_screen 0 -18
xdotool key Down
expect_screen 0 -12

# The wheel over the pane: button 5 is a notch toward the user, 18 pixels
# further down the picture; button 4 a notch back. From -12 four notches back
# reach the top (the last only 12 pixels), a fifth does nothing there, and
# four toward the user then leave the picture at -72.
xdotool mousemove $((win_x + 340)) $((win_y + 290))
xdotool click 5 click 5 click 5
expect_screen 0 -66
xdotool click 4 click 4 click 4 click 4 click 4 click 5 click 5 click 5 click 5
expect_screen 0 -72

# A drag of the skin by (100, 50) moves the window by exactly that; a press
# and move on the pane moves nothing.
window_at() {
    local id
    for id in $(xdotool search --name '^Orna Art Pack Viewer$'); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$X" = "$1" ] && [ "$Y" = "$2" ] && return 0
    done
    return 1
}
xdotool mousemove $((win_x + 20)) $((win_y + 20)) mousedown 1 mousemove_relative 100 50 mouseup 1
win_x=$((win_x + 100)) win_y=$((win_y + 50))
expect_screen 0 -72
window_at "$win_x" "$win_y" || fail "the window is not at $win_x,$win_y after a drag of the skin by (100, 50)"
xdotool mousemove $((win_x + 340)) $((win_y + 290)) mousedown 1 mousemove_relative 100 50 mouseup 1
sleep 0.5
expect_screen 0 -72 2
window_at "$win_x" "$win_y" || fail "a press and move on the pane moved the window from $win_x,$win_y"

t_escape=$(now)
played=$(awk -v a="$t_start" -v b="$t_escape" 'BEGIN { printf "%.2f", b - a }')
quit_with_escape
echo "$tag: Escape quit with exit code 0 after $(since "$t_escape") s"

# The music: the viewer plays the tune at volume level 18 from its start
# until the fade; the capture must match for the time until Escape (less a
# second for the device's queue and the server's start), and then go on with
# the same stream stepping down the fade's levels to silence. Wine reports a
# position about 90 ms ahead of what reaches the capture, and the stop drops
# what it holds; the player's wait goes six blocks (128 ms) past the first
# silent block for that, so the fade is heard down to level 2 or below (the
# last level, 1, may lose some of its 20 ms to the lead's variation).
sleep 0.5
seconds=$(awk -v p="$played" 'BEGIN { printf "%d", p + 10 }')
for level in $(seq 1 17); do
    "$host/bin/xm-render" "$root/assets/tune.xm" -o "$work/level$level.raw" --volume "$level" --seconds "$seconds"
done
"$host/bin/xm-render" "$root/assets/tune.xm" -o "$work/expected.raw" --volume 18 --seconds "$seconds"
if ! "$host/bin/pcm-match" "$work/capture.raw" "$work/expected.raw" "$played" --fade 18 "$work/level" 2; then
    cp "$work/capture.raw" "/tmp/capture$bits.raw"
    cp "$work/expected.raw" "/tmp/expected$bits.raw"
    # A mixing thread held up for more than the ring's 320 ms (a loaded
    # machine) repeats old blocks; one more run tells that from a fault.
    if [ -z "${ORNA_WINE_RETRIED:-}" ]; then
        echo "$tag: the music differs (kept in /tmp/capture$bits.raw, /tmp/expected$bits.raw); running once more"
        cleanup
        trap - EXIT
        ORNA_WINE_RETRIED=1 exec "$0" --run "$bits"
    fi
    fail "the captured music differs from xm-render's (kept in /tmp/capture$bits.raw, /tmp/expected$bits.raw)"
fi
# The mixer's fast loops against the plain ones, on this build, in the same
# prefix.
"$root/tests/windows/test-windows-kernels.sh" "$kernels" "$loader" | sed "s/^/$tag: /"
# The player library: pull mode renders the tune into a WAV file, through
# the DLL and through the static library, equal to xm-render's file. From a
# zip, the WAV example is built against the zip's header and libraries.
if [ -n "${ORNA_WINDOWS_DIR:-}" ]; then
    "$triplet-gcc" -std=c99 -O2 -I"$dir/include" -o "$work/render-wav.exe" "$dir/examples/render_wav.c" \
        -L"$dir/lib$bits" -lorna-player || fail "render_wav.c does not build against the zip's DLL"
    "$triplet-gcc" -std=c99 -O2 -I"$dir/include" -o "$work/render-wav-static.exe" "$dir/examples/render_wav.c" \
        "$dir/lib$bits/liborna-player.a" -lwinmm || fail "render_wav.c does not build against the zip's static library"
    "$triplet-gcc" -std=c99 -O2 -I"$dir/include" -o "$work/song-wav.exe" "$dir/examples/song_wav.c" \
        -L"$dir/lib$bits" -lorna-player || fail "song_wav.c does not build against the zip's DLL"
    cp "$dir/lib$bits/orna-player.dll" "$root/assets/tune.xm" "$work/"
else
    cp "$root/build-windows/lib$bits"/{orna-player.dll,render-wav.exe,render-wav-static.exe,song-wav.exe} \
        "$root/assets/tune.xm" "$work/"
fi
"$host/bin/xm-render" "$root/assets/tune.xm" -o "$work/expected.wav" --volume 18
for program in render-wav render-wav-static; do
    (cd "$work" && "$loader" "$program.exe" tune.xm "$program.wav" 18 >/dev/null 2>&1) || fail "$program.exe failed"
    cmp -s "$work/$program.wav" "$work/expected.wav" || fail "$program.exe's WAV differs from xm-render's"
done
# A song at 44100 frames per second, one pass, through the DLL.
"$host/bin/xm-render" "$root/assets/tune.xm" -o "$work/expected44100.wav" --rate 44100
(cd "$work" && "$loader" song-wav.exe tune.xm song-wav.wav 44100 >/dev/null 2>&1) || fail "song-wav.exe failed"
cmp -s "$work/song-wav.wav" "$work/expected44100.wav" || fail "song-wav.exe's WAV differs from xm-render --rate 44100's"
echo "$tag: the player library (DLL and static) renders the tune as xm-render does (song-wav.exe also at 44100)"

# A pack's viewer: orna-pack, beside the native viewer and this executable,
# makes the Windows viewer of the tests' own pack (tests/make_test_pack.sh,
# with a corpus module), which shows its pictures exactly (the art read from
# the native viewer made of the same pack), pages and scrolls to the
# pictures' limits, plays the module as xm-render renders it at level 18
# until Escape, and quits with exit code 0.
module=$(ls "$root"/../shared/corpus/xm/*.xm 2>/dev/null | head -1)
if [ -z "$module" ]; then
    echo "$tag: no corpus modules in ../shared/corpus/xm; the pack plays the tune instead"
    module=$root/assets/tune.xm
fi
mkdir "$work/pack-tools"
cp "$host/bin/orna-pack" "$host/bin/orna-viewer" "$work/pack-tools/"
cp "$exe" "$work/pack-tools/orna-viewer.exe"
# The built-in pack's own files give this executable again, byte for byte.
mkdir "$work/builtin"
cp "$assets"/picture_*.bmp "$root/assets/tune.xm" "$work/builtin/"
"$work/pack-tools/orna-pack" build "$work/builtin" -o "$work/builtin-out" >/dev/null || fail "orna-pack refused the built-in pack"
cmp -s "$work/builtin-out/orna-viewer.exe" "$exe" || fail "the built-in pack through orna-pack differs from $(basename "$exe")"
echo "$tag: the built-in pack through orna-pack gives $(basename "$exe") byte for byte"
"$root/tests/make_test_pack.sh" "$work/pack" "$module"
"$work/pack-tools/orna-pack" build "$work/pack" -o "$work/pack-out" >/dev/null || fail "orna-pack made no viewer"
[ -f "$work/pack-out/orna-viewer.exe" ] || fail "orna-pack made no Windows viewer"
assets=$work/pack-out/orna-viewer
win_x=152 win_y=34
# The capture goes on; the pack's music is what it holds from here. A mixing
# thread held up for longer than the ring lasts (a loaded machine) repeats
# old blocks, so music that differs gets one more run to tell that from a
# fault.
"$host/bin/xm-render" "$module" -o "$work/pack-expected.raw" --volume 18 --seconds 60
for run in 1 2; do
    captured_before=$(stat -c %s "$work/capture.raw")
    "$loader" "$work/pack-out/orna-viewer.exe" >"$work/pack-wine.log" 2>&1 &
    viewer=$!
    wait_window '^Pack Check$'
    # The time counted is the window's: a program that Wine is slow to start
    # is not held to music it could not yet play.
    t_start=$(now)
    expect_screen 0 -190 15
    xdotool key Right
    expect_screen 1 0
    for _ in $(seq 140); do xdotool key Up; done
    expect_screen 1 -768
    xdotool key Right Right
    expect_screen 2 0
    played=$(awk -v a="$t_start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
    quit_with_escape
    sleep 0.5
    tail -c +"$((captured_before + 1))" "$work/capture.raw" >"$work/pack-capture.raw"
    "$host/bin/pcm-match" "$work/pack-capture.raw" "$work/pack-expected.raw" "$played" && break
    [ "$run" = 2 ] && fail "the pack's viewer played otherwise than xm-render renders $(basename "$module")"
    echo "$tag: the pack's music differs; running its viewer once more"
    win_x=152 win_y=34
done
echo "$tag: the viewer orna-pack made of the tests' pack shows, pages, scrolls, plays its module and quits as it should"
echo "$tag: all checks passed"
