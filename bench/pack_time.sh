#!/usr/bin/env bash
# The time orna-pack takes to make the viewers of the built-in pack (its
# fourteen pictures as the build painted them and the tune), as a whole
# process: the least and the median wall-clock time of RUNS runs. orna-pack
# runs as installed, with the Windows viewer and the page's kit it builds on
# in lib/orna-pack/ where they are given and exist, so that it makes all
# three: the Linux viewer, the Windows viewer and the page.
#
#   bench/pack_time.sh BIN_DIR ASSET_DIR TUNE [RUNS [WINDOWS_EXE [PAGE_KIT]]]
#
# BIN_DIR holds orna-pack and the Linux viewer (the build's bin/).
set -euo pipefail
bin=$1
assets=$2
tune=$3
runs=${4:-5}
exe=${5:-}
kit=${6:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/install/bin" "$work/install/lib/orna-pack" "$work/pack"
cp "$bin/orna-pack" "$bin/orna-viewer" "$work/install/bin/"
made="orna-viewer"
if [ -n "$exe" ] && [ -f "$exe" ]; then
    cp "$exe" "$work/install/lib/orna-pack/orna-viewer.exe"
    made="$made, orna-viewer.exe"
else
    echo "orna-pack bench: no Windows viewer (make windows): the Windows viewer is not made"
fi
if [ -n "$kit" ] && [ -f "$kit/index.html.in" ]; then
    ln -s "$(realpath "$kit")" "$work/install/lib/orna-pack/orna-viewer-page"
    made="$made, web/"
else
    echo "orna-pack bench: no page kit (make web): the page is not made"
fi
cp "$assets"/picture_*.bmp "$tune" "$work/pack/"
times=()
for _ in $(seq "$runs"); do
    rm -rf "$work/out"
    t0=$(date +%s%N)
    "$work/install/bin/orna-pack" build "$work/pack" -o "$work/out" >/dev/null
    times+=($((($(date +%s%N) - t0) / 1000000)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
least=$(echo "$sorted" | head -1)
median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
echo "orna-pack, the built-in pack ($made: $(du -sb "$work/out" | cut -f1) bytes made): least $least ms, median $median ms of $runs runs"
