#!/usr/bin/env bash
# The time orna-pack takes to make the viewer of the built-in pack (its
# fourteen pictures as the build painted them and the tune), as a whole
# process: the least and the median wall-clock time of RUNS runs.
#
#   bench/pack_time.sh ORNA_PACK ASSET_DIR TUNE [RUNS]
set -euo pipefail
orna_pack=$1
assets=$2
tune=$3
runs=${4:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pack"
cp "$assets"/picture_*.bmp "$tune" "$work/pack/"
times=()
for _ in $(seq "$runs"); do
    rm -rf "$work/out"
    t0=$(date +%s%N)
    "$orna_pack" build "$work/pack" -o "$work/out"
    times+=($((($(date +%s%N) - t0) / 1000000)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
least=$(echo "$sorted" | head -1)
median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
echo "orna-pack, the built-in pack ($(du -b "$work/out/orna-viewer" | cut -f1) bytes made): least $least ms, median $median ms of $runs runs"
