#!/usr/bin/env bash
# Runs one fuzz target for SECONDS seconds over the seed corpus: the
# embedded tune and the real modules in ../shared/corpus/xm (read in place;
# the operation-sequence target gets them behind an operation prefix of its
# own, written into its working corpus). New interesting inputs go to a
# working corpus of the target's own next to the fuzzer binary, crash inputs
# to fuzz-artifacts/ there; the executions of every run are added to
# fuzz-executions.log. A finding, once minimised (FUZZER -minimize_crash=1),
# becomes a test of its own beside the other bad modules
# (tests/song_failure_tests.cpp, or the sweeps in
# tests/robustness_inputs_tests.cpp) together with its fix.
#   fuzz/run.sh FUZZER SECONDS
set -euo pipefail
fuzzer=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "$(dirname "$fuzzer")/.." && pwd)
name=$(basename "$fuzzer")
work="$out/fuzz-corpus/$name"
artifacts="$out/fuzz-artifacts"
mkdir -p "$work" "$artifacts"
corpus="$root/../shared/corpus/xm"

seeds=("$work")
if [ "$name" = operations_fuzzer ]; then
    # Eight operations before the module: read, jump, volume, read, pause,
    # read, resume, read; looping (first byte 8) and, for the tune, not (136).
    ops='\120\005\062\014\007\050\003\240'
    { printf "\\010$ops"; cat "$root/assets/tune.xm"; } >"$work/seed-tune.xm"
    { printf "\\210$ops"; cat "$root/assets/tune.xm"; } >"$work/seed-tune-no-loop.xm"
    if [ -d "$corpus" ]; then
        for module in "$corpus"/*.xm; do
            { printf "\\010$ops"; cat "$module"; } >"$work/seed-$(basename "$module")"
        done
    fi
elif [ "$name" = pack_fuzzer ]; then
    # A 2 x 2 BMP of 24 bits, a 1 x 1 PNG with alpha, and a program of
    # 16 bytes carrying a pack of one 4-byte resource.
    printf 'BM\106\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\2\0\0\0\2\0\0\0\1\0\030\0\0\0\0\0\020\0\0\0%032d' 0 \
        >"$work/seed.bmp"
    python3 -c 'import struct, sys, zlib
c = lambda k, d: struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d))
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + c(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
    + c(b"IDAT", zlib.compress(b"\0\xff\x80\x00\x7f")) + c(b"IEND", b""))' >"$work/seed.png"
    python3 -c 'import struct, sys
sys.stdout.buffer.write(b"P" * 16 + b"TUNE" + b"\0" * 12 + struct.pack("<IIQII", 10, 1103, 16, 4, 0)
    + b"ORNAPACK" + struct.pack("<IIQQ", 1, 1, 16, 32))' >"$work/seed.pack"
else
    cp -f "$root/assets/tune.xm" "$work/tune.xm"
    [ -d "$corpus" ] && seeds+=("$corpus")
fi

log="$out/fuzz-last-$name.log"
status=0
# -timeout catches a hang (a single input never takes a second); -max_len
# lets the larger corpus modules in whole.
"$fuzzer" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
echo "$(date -u +%FT%TZ) $name seconds=$seconds executions=${runs:-0} per_second=${rate:-0} status=$status" \
    >>"$out/fuzz-executions.log"
if [ "$status" != 0 ]; then
    grep -E "ERROR|SUMMARY|runtime error|Test unit written|#0 |#1 |#2 |#3 " "$log" | head -40 >&2 || true
    echo "fuzz: $name FAILED after ${runs:-?} executions (log: $log)" >&2
    exit "$status"
fi
echo "fuzz: $name: ${runs:-0} executions in ${seconds}s (${rate:-0} per second), no finding"
