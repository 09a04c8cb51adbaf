#!/usr/bin/env bash
# make bench: the Google Benchmark of render_block, ours against the peers
# in-process, and, given the shipped xm-render, the whole process against the
# peers as a user runs it.
# Usage: bench/run.sh BUILD_DIR [PEER_SECONDS [XM_RENDER [PROCESS_SECONDS [RUNS]]]]
# Everything runs pinned to one core (the last one) when taskset is there.
set -euo pipefail
build=${1:-build-bench}
seconds=${2:-120}
tool=${3:-}
process_seconds=${4:-600}
runs=${5:-5}
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$(($(nproc) - 1))"); fi
echo "load: $(uptime)"
"${pin[@]}" "$build/bin/render_bench" --benchmark_min_time=0.5 --benchmark_counters_tabular=true
echo
"${pin[@]}" "$build/bin/peers" "$seconds"
if [ -n "$tool" ]; then
    echo
    "${pin[@]}" "$build/bin/peers" "$process_seconds" "$tool" "$runs" --process-only
fi
