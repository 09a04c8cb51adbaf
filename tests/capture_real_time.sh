# Sourced by the scripts that capture sound through a PulseAudio of their own.
# A desktop's sound server runs its threads in real time (the system grants
# it); ours does too where the machine allows it, and so does the FIFO's
# reader: under load an ordinary thread, even at nice -20, was seen to wake up
# hundreds of milliseconds late, and the server then starves (a gap in the
# capture) or the FIFO fills up while its reader waits.

real_time_priority=5

# The prefix that runs a command in real time; empty where that is refused.
real_time=()
chrt -r "$real_time_priority" true 2>/dev/null && real_time=(chrt -r "$real_time_priority")

# Puts every thread of the running process $1 in real time as well (the
# server, whose threads exist by then); nothing where that is refused.
real_time_process() {
    [ ${#real_time[@]} = 0 ] || chrt -a -r -p "$real_time_priority" "$1" >/dev/null 2>&1 || true
}
