#!/usr/bin/env bash
# bench/library_size.sh: the code of the player, the engine and the loader
# (the objects of liborna-player.a) in the i686 Windows build, for the
# normal build (with the SSE2, AVX2 and AVX-512 loops) and the size build
# (-DORNA_SMALL=ON): .text, read-only data and unwind tables, summed over
# the objects before the linker drops anything, and size(1)'s text column
# (all three together), and the .text of the linked DLL (with the C
# runtime's start-up and the compiler's helpers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v i686-w64-mingw32-g++ >/dev/null; then
    echo "library size: no i686-w64-mingw32-g++ (scripts/install-deps.sh bench installs it); skipped"
    exit 0
fi
for build in normal small; do
    dir=$root/build-windows/library-$build
    small=OFF
    [ $build = small ] && small=ON
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DORNA_SMALL=$small -DORNA_TESTS=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" >/dev/null
    cmake --build "$dir" --target orna-player-static orna-player >/dev/null
    objects=$(mktemp -d)
    (cd "$objects" && i686-w64-mingw32-ar x "$dir/lib/liborna-player.a")
    # Section sizes by kind: .text$name counts as .text.
    sums=$(for f in "$objects"/*; do i686-w64-mingw32-objdump -h "$f"; done |
        awk '$2 ~ /^\./ {sub(/\$.*/, "", $2); print $2, $3}' |
        while read -r name hex; do echo "$name $((16#$hex))"; done |
        awk '{sum[$1] += $2} END {print sum[".text"] + 0, sum[".rdata"] + 0, sum[".eh_frame"] + 0}')
    read -r text rdata unwind <<<"$sums"
    dll=$(i686-w64-mingw32-objdump -h "$dir/lib/orna-player.dll" | awk '$2 == ".text" {print $3}')
    total=$(i686-w64-mingw32-size -t "$dir/lib/liborna-player.a" | awk '/TOTALS/ {print $1}')
    echo "player + engine + loader, i686 Windows, $build build: .text $text bytes" \
        "(read-only data $rdata, unwind tables $unwind; size(1) text $total); orna-player.dll .text $((16#$dll))"
    rm -rf "$objects"
done
