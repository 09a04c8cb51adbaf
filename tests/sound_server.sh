# Sourced by the scripts that capture what a program plays through a sound
# server of their own, in a folder of their own. Two kinds, both reached by
# programs through the PulseAudio protocol (PULSE_SERVER):
#   pulseaudio  PulseAudio with a pipe sink paced by the system clock, its FIFO
#               read into the capture: sample for sample from the first frame.
#   pipewire    PipeWire (a session bus, pipewire, wireplumber and its
#               PulseAudio service pipewire-pulse), a null sink made the
#               default, its monitor recorded into the capture by parec. The
#               recording may miss the stream's start (pcm-match --find).
# The caller keeps a pids array; every process started here is added to it.
#
#   sound_server_missing KIND         prints why KIND cannot run here, nothing when it can
#   start_sound_server KIND DIR FILE  starts KIND in the empty folder DIR, capturing into FILE;
#                                     returns 1, with one line on stdout, when it does not start
#   stop_sound_server                 lets the server play out what it holds into the capture,
#                                     then ends the server and its reader

# The server and the capture's reader run in real time where allowed.
. "$(dirname "${BASH_SOURCE[0]}")/capture_real_time.sh"

sound_server_missing() {
    local tools
    case "$1" in
        pulseaudio) tools="pulseaudio" ;;
        pipewire) tools="dbus-daemon pipewire wireplumber pipewire-pulse pactl parec" ;;
    esac
    for tool in $tools; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh test installs it)"; return; }
    done
}

# Waits up to 10 s for the command to succeed.
wait_for() {
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

capture_bytes() { stat -c %s "$sound_capture" 2>/dev/null || echo 0; }
capture_reached() { [ "$(capture_bytes)" -ge "$1" ]; }

start_sound_server() {
    sound_reader_pid=""
    start_server_and_reader "$@" && return 0
    end_sound_server
    return 1
}

end_sound_server() {
    kill $sound_reader_pid "${sound_server_pids[@]}" 2>/dev/null
    wait $sound_reader_pid "${sound_server_pids[@]}" 2>/dev/null
}

start_server_and_reader() {
    local kind=$1 d=$2
    sound_capture=$3
    sound_server_dir=$d
    sound_server_pids=()
    mkdir -p "$d/run" "$d/home"
    chmod 700 "$d/run"
    export XDG_RUNTIME_DIR=$d/run
    case "$kind" in
        pulseaudio)
            export PULSE_RUNTIME_PATH=$d/run PULSE_SERVER=unix:$d/pulse.sock
            HOME=$d/home pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
                --log-target=file:"$d/pulse.log" \
                -L "module-native-protocol-unix auth-anonymous=1 socket=$d/pulse.sock" \
                -L "module-pipe-sink sink_name=capture file=$d/pulse.fifo format=s16le rate=48000 channels=2 use_system_clock_for_timing=yes" \
                >/dev/null 2>&1 &
            sound_server_pids+=($!)
            pids+=($!)
            if ! wait_for test -p "$d/pulse.fifo" -a -S "$d/pulse.sock"; then
                echo "PulseAudio did not start: $(tail -1 "$d/pulse.log" 2>/dev/null)"
                return 1
            fi
            real_time_process "${sound_server_pids[0]}"
            "${real_time[@]}" cat "$d/pulse.fifo" >"$sound_capture" &
            ;;
        pipewire)
            export DBUS_SESSION_BUS_ADDRESS=unix:path=$d/run/bus PULSE_SERVER=unix:$d/run/pulse/native
            unset PULSE_RUNTIME_PATH
            dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >/dev/null 2>&1 &
            sound_server_pids+=($!)
            pids+=($!)
            wait_for test -S "$d/run/bus" || { echo "the session bus did not start"; return 1; }
            local program
            for program in pipewire wireplumber pipewire-pulse; do
                HOME=$d/home "$program" >"$d/$program.log" 2>&1 &
                sound_server_pids+=($!)
                pids+=($!)
                # The graph and the PulseAudio service carry the sound: real
                # time, as a desktop's PipeWire has it.
                [ "$program" = wireplumber ] || real_time_process $!
                [ "$program" != pipewire ] || wait_for test -S "$d/run/pipewire-0" ||
                    { echo "PipeWire did not start: $(tail -1 "$d/pipewire.log")"; return 1; }
            done
            wait_for test -S "$d/run/pulse/native" ||
                { echo "pipewire-pulse did not start: $(tail -1 "$d/pipewire-pulse.log")"; return 1; }
            pactl load-module module-null-sink sink_name=capture format=s16le rate=48000 channels=2 >/dev/null 2>&1 ||
                { echo "pipewire-pulse made no null sink"; return 1; }
            # wireplumber links new streams to the default sink once it runs.
            wait_for sh -c 'pactl set-default-sink capture && pactl info | grep -q "^Default Sink: capture$"' \
                2>/dev/null || { echo "the null sink did not become the default"; return 1; }
            "${real_time[@]}" parec -d capture.monitor --format=s16le --rate=48000 --channels=2 --raw \
                --latency-msec=20 >"$sound_capture" 2>"$d/parec.log" &
            ;;
    esac
    sound_reader_pid=$!
    pids+=($!)
    # Recording (the sink sends silence while nothing plays) before the program starts.
    wait_for capture_reached 1 || { echo "$kind: nothing reaches the capture"; return 1; }
}

stop_sound_server() {
    # 0.3 s more of the sink's output (both sinks are paced by the clock).
    local until=$(($(capture_bytes) + 57600))
    wait_for capture_reached "$until"
    end_sound_server
}
