#!/usr/bin/env bash
# Starts the real viewer on headless Wayland compositors, through both of
# SDL's video drivers, and checks what a person would see:
#
# - sway (a wlroots compositor; 1280 x 1024, green background), as a user of
#   its own: natively (SDL_VIDEODRIVER=wayland) the window centred by sway,
#   its whole screen exact in grim's screenshot (skin, picture 0 after its
#   automatic scroll, the background outside the region), a drag by the skin
#   moving it by as much as the pointer, Right paging (wtype), Escape ending
#   it with 0; no renderer to be had said in one line with exit 1. Through
#   Xwayland (x11) the same: sway ignores X shapes, so what is outside the
#   region is transparent by the window's alpha. The headless seat has
#   neither pointer nor keyboard: the test brings its own pointer
#   (wayland-pointer) and wtype's keyboards.
# - mutter (GNOME's compositor, as root), with a pointer and keyboard of the
#   test's own from its remote desktop service (mutter-pointer): through
#   Xwayland the window centred, its X shape 720 x 666, a drag by the skin
#   moving it by as much as the pointer, Right paging and Escape ending it
#   with 0 (xdotool); natively, the window given its size and presented by the
#   compositor, a drag by the skin moving it by as much as the pointer (where
#   the window is, is told by where the pointer enters it), Escape ending it
#   with 0. mutter headless takes no screenshot: the native screen and paging
#   are not checked.
# - weston (headless, without a seat): the Wayland driver refused in one line
#   with exit 1, the window brought up through Xwayland otherwise, its skin
#   and pane exact in weston's screenshot and no black outside the region.
#   weston's X11 backend in an Xvfb has a seat: there natively the whole
#   screen exact, a drag by the skin, Right and Escape (xdotool).
# - With no driver named and both displays there, the window is a Wayland one.
#
#   tests/viewer_wayland.sh PROGRAM ASSET_DIR SCREEN_CHECK WAYLAND_POINTER MUTTER_POINTER
#
# A compositor that cannot start (not installed, not root, no user for sway)
# is skipped with a line saying why; exits 77 when none could run.
set -uo pipefail

program=$1
assets=$2
screen_check=$3
wayland_pointer=$4
mutter_pointer=$5

work=$(mktemp -d)
chmod 755 "$work"
# Ends what the test started and still runs: its own background jobs, and
# mutter (started by dbus-run-session, which ends with it).
cleanup() {
    exec 7>&- 2>/dev/null
    stop_mutter
    local p
    for p in $(jobs -p); do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
stop_mutter() {
    local p
    p=$(cat "$work/mutter.pid" 2>/dev/null) || return 0
    if [ "$(cat "/proc/$p/comm" 2>/dev/null)" = mutter ]; then
        kill "$p"
        wait_for 10 eval '[ ! -e /proc/$p ]'
    fi
    rm -f "$work/mutter.pid"
}
trap cleanup EXIT

failures=0
ran=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs a command until it succeeds, for up to SECONDS seconds.
wait_for() {  # seconds command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# Waits up to 10 s for the viewer (pid $viewer) to end; its code in $code.
# One that runs on is ended.
ended_with() {  # what
    if ! wait_for 10 eval '! kill -0 "$viewer" 2>/dev/null'; then
        fail "$1: the program still runs 10 s later"
        kill "$viewer"
        wait "$viewer"
        return 1
    fi
    wait "$viewer"
    code=$?
}

# Runs the viewer on SDL's Wayland driver where it cannot show its window:
# it must say so in one line (with the words given) and exit with 1.
refused() {  # what words [VARIABLE=VALUE...]
    local what=$1 words=$2
    shift 2
    env "$@" SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy "$program" >"$work/viewer.log" 2>&1 &
    viewer=$!
    ended_with "$what" || return
    [ "$code" = 1 ] && [ "$(grep -c . "$work/viewer.log")" = 1 ] && grep -q "$words" "$work/viewer.log" ||
        fail "$what: exit $code with: $(cat "$work/viewer.log")"
    echo "$what: exit $code: $(cat "$work/viewer.log")"
}

screen_w=1280
screen_h=1024
wx=$(((screen_w - 720) / 2))
wy=$(((screen_h - 700) / 2))

# Whether a screenshot shows the background (green) in the screen's middle:
# taken as the desktop only then, for a compositor's first frames on a busy
# machine come before its background is drawn.
shows_background() {  # ppm
    [ "$(convert "$1" -format "%[hex:p{$((screen_w / 2)),$((screen_h / 2))}]" info: 2>/dev/null)" = 00FF00 ]
}

# weston's screenshot, as $work/weston.ppm (the screenshooter writes a file
# named by the time into the folder it runs in).
weston_shot() {
    mkdir -p "$work/weston-shots"
    rm -f "$work/weston-shots"/*
    (cd "$work/weston-shots" && weston-screenshooter) >/dev/null 2>&1 &&
        convert "$work/weston-shots"/*.png -depth 8 "ppm:$work/weston.ppm" 2>/dev/null
}

# Where the skin's top-left corner is in a screenshot: the top-left corner of
# what has red or blue in it (the background, and weston's shadow, are green
# alone); "X Y WIDTH HEIGHT" of those bounds.
skin_bounds() {  # ppm
    local bounds
    bounds=$(convert "$1" -channel RB -separate +channel -evaluate-sequence max -threshold 0 -format "%@" info:)
    set -- ${bounds//[x+]/ }
    echo "$3 $4 $1 $2"
}

# Whether SDL's Wayland driver has handed a drag to the compositor (the
# viewer's log of its Wayland requests).
asked_to_move() { [ "$(grep -c 'xdg_toplevel@[0-9]*\.move(' "$work/viewer.log")" -gt 0 ]; }

# ============================== sway ==========================================
sway_user=orna-sway
sway_tree() {  # the viewer's rectangle in sway's tree: "X Y WIDTH HEIGHT", or nothing
    swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(n):
    if n.get("name") == "Orna Art Pack Viewer":
        r = n["rect"]
        print(r["x"], r["y"], r["width"], r["height"])
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}
rect_is() { [ "$(sway_tree)" = "$1" ]; }
sway_shell() {  # how the viewer's window came to sway: xdg_shell (Wayland) or xwayland
    swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(n):
    if n.get("name") == "Orna Art Pack Viewer":
        print(n.get("shell"))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}
has_window() { [ -n "$(sway_tree)" ]; }

# Takes screenshots until the screen shows the window at (X, Y) with PICTURE
# at OFFSET; screen-check's last line in $work/check.txt.
sway_screen_is() {  # x y picture offset
    grim -t ppm "$work/shot.ppm" 2>/dev/null || return 1
    "$screen_check" "$work/shot.ppm" "$work/desktop.ppm" "$assets" "$1" "$2" "$3" "$4" >"$work/check.txt"
}
screen_shows() {  # x y picture offset
    wait_for 15 sway_screen_is "$@"
}

# The pointer of the test's own (wayland-pointer or mutter-pointer), fed
# through a pipe. mutter-pointer says "done" to each command ("acks"): then
# each waits for it.
pointer_start() {  # program [acks]
    rm -f "$work/pointer.fifo"
    mkfifo "$work/pointer.fifo"
    "$1" <"$work/pointer.fifo" >"$work/pointer.log" 2>&1 &
    exec 7>"$work/pointer.fifo"
    pointer_acks=${2:-}
    wait_for 10 grep -q ready "$work/pointer.log"
}
pointer() {
    local done
    done=$(grep -c done "$work/pointer.log")
    echo "$*" >&7
    [ -z "$pointer_acks" ] || wait_for 5 eval '[ "$(grep -c done "$work/pointer.log")" -gt "$done" ]'
}

# Drags by the skin 20 pixels in from the window's top-left corner and
# leaves the pointer in the screen's corner. The compositor moves the window
# once the viewer has handed it the drag, which takes a moment: the pointer
# goes on in small steps until the window follows, and from there (the
# window at $from) by (100, 50) in ten steps, as a hand moves.
drag_by_skin() {  # x y
    pointer at $(($1 + 20)) $(($2 + 20)) $screen_w $screen_h
    pointer press
    from="$1 $2 720 700"
    for _ in $(seq 100); do
        pointer by 1 1
        [ "$(sway_tree)" != "$1 $2 720 700" ] && break
    done
    from=$(sway_tree)
    for _ in $(seq 10); do
        pointer by 10 5
        sleep 0.02
    done
    pointer release
    pointer at $((screen_w - 1)) $((screen_h - 1)) $screen_w $screen_h
}

# Checks one run of the viewer under sway, by the driver's name (wayland or
# x11); keys go by send_key.
sway_run() {  # driver
    local driver=$1
    local what="sway, $driver"
    if ! wait_for 30 has_window; then
        kill "$viewer"
        wait "$viewer"
        fail "$what: no window appeared"
        cat "$work/viewer.log"
        return
    fi
    wait_for 10 rect_is "$wx $wy 720 700" || fail "$what: the window is at $(sway_tree), expected $wx $wy 720 700"
    if screen_shows "$wx" "$wy" 0 -190; then
        echo "$what: shown at $wx,$wy: $(cat "$work/check.txt")"
    else
        fail "$what: the window does not show picture 0 after its scroll: $(cat "$work/check.txt")"
    fi
    drag_by_skin "$wx" "$wy"
    set -- $from
    local to="$(($1 + 100)) $(($2 + 50))"
    [ "$1 $2" != "$wx $wy" ] || fail "$what: a press on the skin and a move do not move the window"
    wait_for 10 rect_is "$to 720 700" ||
        fail "$what: a drag of the skin by (100, 50) from $1,$2 left the window at $(sway_tree)"
    screen_shows $to 0 -190 || fail "$what: after the drag: $(cat "$work/check.txt")"
    send_key Right
    if screen_shows $to 1 0; then
        echo "$what: dragged to ${to/ /,}, Right: $(cat "$work/check.txt")"
    else
        fail "$what: after the drag Right does not show picture 1: $(cat "$work/check.txt")"
    fi
    send_key Escape
    ended_with "$what" && { [ "$code" = 0 ] || fail "$what: the program exited with code $code after Escape"; }
}

# Whether a compositor's part can run: its tools are installed and the test
# runs as root; else says why it is skipped.
can_run() {  # compositor why-root tool...
    local name=$1 why_root=$2 tool
    shift 2
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP $name: $tool is not installed (scripts/install-deps.sh test installs it)"
            return 1
        fi
    done
    [ "$(id -u)" = 0 ] || { echo "SKIP $name: $why_root"; return 1; }
}

sway_part() {
    # sway refuses to run as root: it runs as a user of the test's.
    can_run sway "it needs a user of its own, which only root can make and run as" \
        sway swaymsg swaybg grim wtype python3 setpriv convert || return
    if ! id -u "$sway_user" >/dev/null 2>&1 &&
        ! useradd --system --no-create-home --shell /usr/sbin/nologin "$sway_user" 2>"$work/useradd.log"; then
        echo "SKIP sway: no user for it could be made: $(tail -1 "$work/useradd.log")"
        return
    fi
    # The X servers' socket folder, made as the system makes it: sway's
    # Xwayland, as sway's user, would otherwise make it its user's, and every
    # X server run as root later (mutter's) refuses to start.
    [ -d /tmp/.X11-unix ] || install -d -m 1777 -o root -g root /tmp/.X11-unix
    local run="$work/sway-run"
    mkdir -m 700 "$run"
    chown "$sway_user:" "$run"
    cat >"$work/sway.cfg" <<EOF
output HEADLESS-1 resolution ${screen_w}x$screen_h bg #00ff00 solid_color
xwayland force
EOF
    # (A command, not a function, so that a job's pid is the program's own.)
    local as_sway=(setpriv --reuid="$sway_user" --regid="$sway_user" --init-groups)
    "${as_sway[@]}" env -i PATH="$PATH" HOME="$run" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway -c "$work/sway.cfg" >"$work/sway.log" 2>&1 &
    export XDG_RUNTIME_DIR="$run"
    if ! wait_for 20 eval 'ls "$run"/sway-ipc.*.sock >/dev/null 2>&1 && ls "$run"/wayland-[0-9] >/dev/null 2>&1'; then
        echo "SKIP sway: it did not start: $(tail -1 "$work/sway.log")"
        return
    fi
    ran=1
    SWAYSOCK=$(ls "$run"/sway-ipc.*.sock)
    WAYLAND_DISPLAY=$(basename "$(ls "$run"/wayland-[0-9] | head -1)")
    export SWAYSOCK WAYLAND_DISPLAY
    # sway tells its X display only to what it starts.
    swaymsg exec 'echo $DISPLAY > $XDG_RUNTIME_DIR/x-display' >/dev/null
    wait_for 20 eval '[ -s "$run/x-display" ]' || fail "sway: Xwayland did not start"
    wait_for 15 eval 'grim -t ppm "$work/desktop.ppm" && shows_background "$work/desktop.ppm"' ||
        fail "sway: grim shows no background"
    pointer_start "$wayland_pointer" || fail "sway: no pointer of the test's: $(cat "$work/pointer.log")"

    # --- Natively ---
    SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy "$program" >"$work/viewer.log" 2>&1 &
    viewer=$!
    send_key() { wtype -s 200 -k "$1" -s 200; }
    sway_run wayland

    # --- No renderer can be made (no EGL to load) ---
    refused "sway, wayland, no renderer" "cannot draw a window" SDL_VIDEO_EGL_DRIVER="$work/none.so"

    # --- Neither driver named, both displays there: Wayland is taken ---
    local x_display
    x_display=$(cat "$run/x-display")
    DISPLAY="$x_display" SDL_AUDIODRIVER=dummy "$program" >"$work/viewer.log" 2>&1 &
    viewer=$!
    if wait_for 30 has_window; then
        local shell
        shell=$(sway_shell)
        [ "$shell" = xdg_shell ] || fail "sway, no driver named: the window came through $shell, expected xdg_shell"
        echo "sway, no driver named: the window came through $shell"
        send_key Escape
        ended_with "sway, no driver named" && { [ "$code" = 0 ] || fail "sway, no driver named: exit $code after Escape"; }
    else
        fail "sway, no driver named: no window appeared: $(cat "$work/viewer.log")"
        kill "$viewer"
        wait "$viewer"
    fi

    # --- Through Xwayland, as sway's user (its X server lets in only that user) ---
    # A keyboard on sway's seat while it runs (wtype's, held by a long pause),
    # so that sway gives the X window the keyboard focus, as on a desktop; the
    # keys go through sway as well (xdotool's, sent inside Xwayland, find a
    # keymap that the viewer's X11 driver cannot read).
    wtype -s 120000 -k F24 &
    local keyboard=$!
    "${as_sway[@]}" env DISPLAY="$x_display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" >"$work/viewer.log" 2>&1 &
    viewer=$!
    sway_run x11
    kill "$keyboard"
    wait "$keyboard" 2>/dev/null
    exec 7>&-
}

# ============================== mutter ========================================
mutter_part() {
    can_run mutter "it runs headless here only as root" \
        mutter dbus-run-session xdotool xwininfo import convert compare || return
    local run="$work/mutter-run"
    mkdir -m 700 "$run"
    export XDG_RUNTIME_DIR="$run"
    unset WAYLAND_DISPLAY SWAYSOCK
    # The shell's pid becomes mutter's; the session bus's address is kept for
    # mutter-pointer.
    dbus-run-session -- sh -c 'echo $DBUS_SESSION_BUS_ADDRESS > "$1/mutter.bus"; echo $$ > "$1/mutter.pid"
        exec mutter --headless --wayland --virtual-monitor "$2"' \
        sh "$work" "${screen_w}x$screen_h" >"$work/mutter.log" 2>&1 &
    if ! wait_for 30 eval 'grep -q "Using public X11 display" "$work/mutter.log" && ls "$run"/wayland-[0-9] >/dev/null 2>&1'; then
        echo "SKIP mutter: it did not start: $(grep -v '^$' "$work/mutter.log" | tail -1)"
        stop_mutter
        return
    fi
    ran=1
    WAYLAND_DISPLAY=$(basename "$(ls "$run"/wayland-[0-9] | head -1)")
    DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/mutter.log" | head -1)
    XAUTHORITY=$(ls "$run"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
    export WAYLAND_DISPLAY DISPLAY XAUTHORITY
    DBUS_SESSION_BUS_ADDRESS=$(cat "$work/mutter.bus") pointer_start "$mutter_pointer" acks ||
        fail "mutter: no pointer of the test's: $(cat "$work/pointer.log")"

    # --- Through Xwayland ---
    local what="mutter, x11"
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" >"$work/viewer.log" 2>&1 &
    viewer=$!
    find_window() { window=$(xdotool search --name '^Orna Art Pack Viewer$' 2>/dev/null | head -1); [ -n "$window" ]; }
    at_centre() { eval "$(xdotool getwindowgeometry --shell "$window")" && [ "$X,$Y" = "$wx,$wy" ]; }
    # The window's own pixels (X keeps them for each window) in the pane.
    pane_shows() {  # picture row
        import -window "$window" "$work/window.png" 2>/dev/null || return 1
        convert "$work/window.png" -crop 640x500+40+40 +repage "$work/a.png" &&
            convert "$1" -crop "640x500+0+$2" +repage "$work/b.png" &&
            [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1)" = 0 ]
    }
    if ! wait_for 30 find_window; then
        fail "$what: no window appeared"
        cat "$work/viewer.log"
    else
        wait_for 10 at_centre || fail "$what: the window is at $X,$Y, expected $wx,$wy"
        local shape
        shape=$(xwininfo -shape -id "$window" | sed -n 's/.*Window shape extents: *//p')
        [ "$shape" = "720x666+0+0" ] || fail "$what: the window's X shape is '$shape', expected 720x666+0+0"
        wait_for 15 pane_shows "$assets/picture_1200.bmp" 190 || fail "$what: the pane does not show picture 0 after its scroll"
        echo "$what: shown at $X,$Y, X shape $shape"
        # A drag by the skin 20 pixels in: the pointer goes on in small steps
        # until mutter has taken the move, and from there (the window at
        # $from) by (100, 50) in ten steps.
        # A slow viewer (a sanitizer build) may miss the first press: a
        # press that starts no move is let go and made once more.
        for attempt in 1 2; do
            pointer at $((wx + 20)) $((wy + 20)) $screen_w $screen_h
            pointer press
            for _ in $(seq 100); do
                pointer by 1 1
                sleep 0.05
                eval "$(xdotool getwindowgeometry --shell "$window")"
                [ "$X,$Y" != "$wx,$wy" ] && break
            done
            [ "$X,$Y" != "$wx,$wy" ] && break
            pointer release
            sleep 1
        done
        local from="$X,$Y"
        [ "$from" != "$wx,$wy" ] || fail "$what: a press on the skin and a move do not move the window"
        for _ in $(seq 10); do pointer by 10 5; done
        pointer release
        moved_to() { eval "$(xdotool getwindowgeometry --shell "$window")" && [ "$X,$Y" = "$1" ]; }
        local to="$((${from%,*} + 100)),$((${from#*,} + 50))"
        wait_for 10 moved_to "$to" || fail "$what: a drag of the skin by (100, 50) from $from left the window at $X,$Y"
        xdotool key Right
        wait_for 15 pane_shows "$assets/picture_1201.bmp" 0 || fail "$what: Right does not show picture 1"
        echo "$what: dragged from $from to $X,$Y; picture 0, then picture 1 after Right in the window's pixels"
        xdotool key Escape
        ended_with "$what" && { [ "$code" = 0 ] || fail "$what: the program exited with code $code after Escape"; }
    fi

    # --- Natively: what mutter tells the client ---
    what="mutter, wayland"
    # Where the window is (mutter tells no client): the pointer taken out of
    # it to the screen's corner and back in at the screen's middle, where it
    # enters the window at a point of the window's own. Taken when two
    # measures agree: mutter was seen to move a new window by a few pixels
    # after its first frames.
    native_origin() {
        local enters
        enters=$(grep -c 'wl_pointer@[0-9]*\.enter(' "$work/viewer.log")
        pointer at 0 0 $screen_w $screen_h
        pointer at $((screen_w / 2)) $((screen_h / 2)) $screen_w $screen_h
        wait_for 5 eval '[ "$(grep -c "wl_pointer@[0-9]*\.enter(" "$work/viewer.log")" -gt "$enters" ]' || return 1
        grep 'wl_pointer@[0-9]*\.enter(' "$work/viewer.log" | tail -1 |
            sed -n 's/.*enter([0-9]*, wl_surface@[0-9]*, \([0-9]*\)\.[0-9]*, \([0-9]*\)\.[0-9]*).*/\1 \2/p' |
            { read -r x y && echo "$((screen_w / 2 - x)) $((screen_h / 2 - y))"; }
    }
    WAYLAND_DEBUG=1 SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy "$program" >"$work/viewer.log" 2>&1 &
    viewer=$!
    # Given 720 x 700 by the compositor, then frames presented after that.
    presented() {
        sed -n '/xdg_toplevel@[0-9]*\.configure(720, 700/,$p' "$work/viewer.log" | grep -c 'wl_callback@[0-9]*\.done' |
            { read -r n && [ "$n" -ge 3 ]; }
    }
    if ! wait_for 30 presented; then
        fail "$what: the compositor did not show the window: $(grep -E 'configure|error' "$work/viewer.log" | tail -3)"
        kill "$viewer"
        wait "$viewer"
    elif ! wait_for 5 eval 'from=$(native_origin) && [ -n "$from" ] && [ "$(native_origin)" = "$from" ]'; then
        fail "$what: the pointer does not enter the window at the screen's middle, or where changes: ${from:-nowhere}"
        kill "$viewer"
        wait "$viewer"
    else
        # The drag by the skin: once the viewer has handed it to mutter, by
        # (100, 50) in ten steps.
        set -- $from
        pointer at $(($1 + 20)) $(($2 + 20)) $screen_w $screen_h
        pointer press
        wait_for 5 asked_to_move || fail "$what: a press on the skin does not hand the drag to the compositor"
        sleep 0.2
        for _ in $(seq 10); do pointer by 10 5; done
        pointer release
        local to
        to=$(native_origin)
        [ "$to" = "$(($1 + 100)) $(($2 + 50))" ] ||
            fail "$what: a drag of the skin by (100, 50) from $1,$2 left the window at ${to:-no place found}"
        echo "$what: given 720x700 and presented at $1,$2 (placed by mutter), dragged to ${to/ /,}; the screen and paging not checked: mutter headless takes no screenshot"
        pointer key 0xff1b  # Escape
        ended_with "$what" && { [ "$code" = 0 ] || fail "$what: the program exited with code $code after Escape"; }
    fi
    exec 7>&-
    stop_mutter
}

# ============================== weston ========================================
# weston's headless backend has no seat at all: SDL's Wayland driver cannot
# start there, so the viewer asked for it says so in one line with exit 1,
# and with no driver named it comes up through weston's Xwayland. There
# weston places the window, and its screenshooter (a renderer and --debug
# needed) shows it: skin and pane exact, and outside the region no black at
# all, but the background, darkened near the edges by the shadow weston
# draws behind every undecorated X window. Without a seat nothing drives
# the window.
weston_part() {
    can_run weston "it runs headless here only as root" weston weston-screenshooter xdotool convert || return
    local run="$work/weston-run"
    mkdir -m 700 "$run"
    export XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wayland-orna
    unset DISPLAY XAUTHORITY
    printf '[core]\nxwayland=true\n[shell]\npanel-position=none\nbackground-color=0xff00ff00\n' >"$work/weston.ini"
    : >"$work/weston.log"
    weston --backend=headless-backend.so --use-pixman --debug --width=$screen_w --height=$screen_h \
        --socket=$WAYLAND_DISPLAY --config="$work/weston.ini" --xwayland >"$work/weston.log" 2>&1 &
    local weston=$!
    if ! wait_for 30 grep -q "xserver listening on display" "$work/weston.log"; then
        echo "SKIP weston: it did not start: $(tail -1 "$work/weston.log")"
        kill "$weston"
        wait "$weston"
        return
    fi
    ran=1
    wait_for 15 eval 'weston_shot && shows_background "$work/weston.ppm"' && cp "$work/weston.ppm" "$work/weston-desktop.ppm" ||
        fail "weston: its screenshooter shows no desktop"
    refused "weston, wayland" "has no seat"
    export DISPLAY
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
    local what="weston, no driver named"
    SDL_AUDIODRIVER=dummy "$program" >"$work/viewer.log" 2>&1 &
    viewer=$!
    # The window where its skin is: the bounds of the skin are the region's,
    # whose top-left corner is the window's.
    shows_window() {
        : >"$work/check.txt"
        weston_shot || return 1
        set -- $(skin_bounds "$work/weston.ppm")
        [ "$3 $4" = "720 666" ] &&
            "$screen_check" "$work/weston.ppm" "$work/weston-desktop.ppm" "$assets" "$1" "$2" 0 -190 >"$work/check.txt"
        grep -q " 0 skin, 0 pane," "$work/check.txt" || return 1
        at="$1 $2"
        black=$(convert "$work/weston.ppm" -crop "720x700+$1+$2" -fill white +opaque black -fill black -opaque black \
            -format "%[fx:round(w*h*(1-mean))]" info:)
    }
    if ! wait_for 30 eval 'xdotool search --name "^Orna Art Pack Viewer$" >/dev/null 2>&1'; then
        fail "$what: no window appeared: $(cat "$work/viewer.log")"
    elif ! wait_for 15 shows_window; then
        fail "$what: the screen does not show the window's skin and picture 0: $(cat "$work/check.txt")"
    else
        [ "$black" = 0 ] || fail "$what: $black pixels of the window's rectangle are black (the shape not seen)"
        echo "$what: through Xwayland, placed by weston at ${at/ /,}: $(sed 's/ - MISMATCH//' "$work/check.txt") (weston's shadow), $black black"
    fi
    kill "$viewer"
    wait "$viewer" 2>/dev/null
    kill "$weston"
    wait "$weston" 2>/dev/null
}

# ============================== weston with a seat ============================
# weston's X11 backend, in an Xvfb of the test's, has the seat that the
# headless backend lacks: the X server's pointer and keyboard, driven by
# xdotool. There the viewer runs natively: placed by weston, its whole screen
# exact in weston's screenshot (skin, picture 0, the background outside the
# region), a drag by the skin moving it by as much as the pointer, Right
# paging, Escape ending it with 0. The pointer rests in the output's corner,
# where weston draws it, away from the window; X gives the keys to weston's
# window only while the pointer is in it.
weston_seat_part() {
    can_run "weston with a seat" "it runs headless here only as root" \
        weston weston-screenshooter Xvfb xdotool convert || return
    local run="$work/weston-seat-run"
    mkdir -m 700 "$run"
    exec 3>"$work/xvfb-display"
    Xvfb -displayfd 3 -screen 0 "$((screen_w + 100))x$((screen_h + 100))x24" -nolisten tcp >/dev/null 2>"$work/xvfb.log" &
    local xvfb=$!
    exec 3>&-
    if ! wait_for 10 eval '[ -s "$work/xvfb-display" ]'; then
        echo "SKIP weston with a seat: Xvfb did not start: $(tail -1 "$work/xvfb.log")"
        kill "$xvfb"
        wait "$xvfb"
        return
    fi
    export DISPLAY=":$(cat "$work/xvfb-display")" XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wayland-orna-seat
    unset XAUTHORITY
    printf '[shell]\npanel-position=none\nbackground-color=0xff00ff00\n' >"$work/weston-seat.ini"
    weston --backend=x11-backend.so --use-pixman --debug --width=$screen_w --height=$screen_h \
        --socket=$WAYLAND_DISPLAY --config="$work/weston-seat.ini" >"$work/weston-seat.log" 2>&1 &
    local weston=$!
    if ! wait_for 30 eval 'weston_shot && shows_background "$work/weston.ppm"'; then
        echo "SKIP weston with a seat: it did not start: $(tail -1 "$work/weston-seat.log")"
        kill "$weston" "$xvfb"
        wait "$weston" "$xvfb"
        return
    fi
    ran=1
    local what="weston with a seat, wayland" corner="$((screen_w - 10)) $((screen_h - 10))"
    # The desktop with weston's pointer in the corner, once weston draws it
    # there. weston takes the X pointer's place only as it enters weston's
    # window, and follows its moves from there (one already inside when
    # weston started moved weston's from 0,0 by as much): so the pointer
    # leaves the window (the Xvfb is larger) and comes back into the corner.
    pointer_to_corner() {
        xdotool mousemove $((screen_w + 50)) $((screen_h + 50))
        sleep 0.1
        xdotool mousemove $corner
        sleep 0.3
    }
    pointer_in_corner() {
        pointer_to_corner
        weston_shot && set -- $(skin_bounds "$work/weston.ppm") && [ "$1" -ge $((screen_w - 30)) ]
    }
    wait_for 10 pointer_in_corner || fail "$what: weston does not draw its pointer where it was moved"
    cp "$work/weston.ppm" "$work/weston-desktop.ppm"
    WAYLAND_DEBUG=1 SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy "$program" >"$work/viewer.log" 2>&1 &
    viewer=$!
    # The screen shows the window at its skin's corner ($at), picture PICTURE
    # at OFFSET, with the pointer (brought back) in the corner.
    seat_screen_is() {  # picture offset
        : >"$work/check.txt"
        pointer_to_corner
        weston_shot || return 1
        set -- $(skin_bounds "$work/weston.ppm") "$@"
        at="$1 $2"
        "$screen_check" "$work/weston.ppm" "$work/weston-desktop.ppm" "$assets" "$1" "$2" "$5" "$6" >"$work/check.txt"
    }
    if ! wait_for 30 seat_screen_is 0 -190; then
        fail "$what: the screen does not show the window with picture 0: $(cat "$work/check.txt")"
        kill "$viewer"
        wait "$viewer"
    else
        echo "$what: shown at ${at/ /,} (placed by weston): $(cat "$work/check.txt")"
        set -- $at
        xdotool mousemove $(($1 + 20)) $(($2 + 20)) mousedown 1
        wait_for 5 asked_to_move || fail "$what: a press on the skin does not hand the drag to the compositor"
        sleep 0.2
        for _ in $(seq 10); do
            xdotool mousemove_relative 10 5
            sleep 0.02
        done
        xdotool mouseup 1
        local to="$(($1 + 100)) $(($2 + 50))"
        wait_for 10 eval 'seat_screen_is 0 -190 && [ "$at" = "$to" ]' ||
            fail "$what: a drag of the skin by (100, 50) from $1,$2 left the window at $at: $(cat "$work/check.txt")"
        xdotool key Right
        if wait_for 15 seat_screen_is 1 0; then
            echo "$what: dragged to ${at/ /,}, Right: $(cat "$work/check.txt")"
        else
            fail "$what: Right does not show picture 1: $(cat "$work/check.txt")"
        fi
        xdotool key Escape
        ended_with "$what" && { [ "$code" = 0 ] || fail "$what: the program exited with code $code after Escape"; }
    fi
    kill "$weston"
    wait "$weston" 2>/dev/null
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null
}

sway_part
mutter_part
weston_part
weston_seat_part

if [ "$ran" = 0 ]; then
    echo "SKIP: no compositor could run"
    exit 77
fi
if [ "$failures" != 0 ]; then
    echo "--- program output (last run)"
    tail -20 "$work/viewer.log"
    exit 1
fi
echo "PASS"
