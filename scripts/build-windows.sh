#!/usr/bin/env bash
# Builds the Windows executables from the same sources:
#   build-windows/orna-viewer.exe     32-bit (i686-w64-mingw32), the one we ship
#   build-windows/orna-viewer64.exe   64-bit (x86_64-w64-mingw32)
# and beside each the mixer's bit-for-bit tests built the same way
# (mixer-kernel-tests.exe, mixer-kernel-tests64.exe), which
# tests/windows/test-windows-kernels.sh runs under Wine, and the player library:
#   build-windows/lib32/, lib64/      orna-player.dll with its import library
#                                     liborna-player.dll.a, the static
#                                     liborna-player.a, and the WAV example
#                                     built against each (render-wav.exe,
#                                     render-wav-static.exe, song-wav.exe)
#
# Each is cross-built with mingw-w64; the build paints the assets with a
# generator built for this host and the resource compiler embeds them. A
# native build beside them provides the tools the Windows test uses
# (xm-render and the checkers, with the same generated assets to compare
# against, and orna-pack with the native viewer it builds on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-windows
cd "$root"

cmake -S . -B "$out/host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/host" --target orna_assets xm-render screen-check pcm-match orna-pack orna-viewer >/dev/null

# cross_build DIR TRIPLET EXE_NAME KERNEL_TESTS_NAME LIB_DIR
cross_build() {
    local dir=$out/$1 triplet=$2 exe=$out/$3 lib=$out/$5
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DORNA_KERNEL_TESTS=ON \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" >/dev/null
    cmake --build "$dir" --target orna-viewer mixer-kernel-tests orna-player orna-player-static
    cp "$dir/bin/orna-viewer.exe" "$exe"
    cp "$dir/bin/mixer-kernel-tests.exe" "$out/$4"

    local size dlls format core_text player_text stamps
    size=$(stat -c %s "$exe")
    format=$("$triplet-objdump" -f "$exe" | awk '/file format/ {print $NF}')
    dlls=$("$triplet-objdump" -p "$exe" | awk '/DLL Name/ {print $3}' | sort | tr '\n' ' ')
    echo "build-windows/$3: $size bytes, $format; imports: $dlls"
    # Only Windows' own libraries: a stray runtime DLL would stop the program
    # from starting on a machine that lacks it.
    local allowed=" GDI32.DLL KERNEL32.DLL USER32.DLL WINMM.DLL MSVCRT.DLL "
    for dll in $dlls; do
        case "$allowed" in *" ${dll^^} "*) ;; *) echo "build-windows: $3 imports $dll" >&2; exit 1 ;; esac
    done
    # No link time in the header, so that a second build gives the same bytes.
    for file in "$exe" "$dir/lib/orna-player.dll"; do
        stamps=$(TZ=UTC "$triplet-objdump" -p "$file" | awk '/^Time\/Date/ {print}')
        if echo "$stamps" | grep -v -q 'Thu Jan  1 00:00:00 1970$\|stamp[[:space:]]*0*$'; then
            echo "build-windows: $file carries a link time: $stamps" >&2
            exit 1
        fi
    done
    # Code size of the player, the engine and the loader as compiled for the
    # executable (text of their objects before the linker drops unused sections).
    core_text=$("$triplet-size" -t "$dir/liborna_core.a" | awk '/TOTALS/ {print $1}')
    player_text=$("$triplet-size" -t "$dir/player/liborna_player.a" | awk '/TOTALS/ {print $1}')
    echo "code in $3: song model + engine + mixer/renderer $core_text bytes, player control and thread $player_text bytes"

    # The library, and the WAV example built against it as a programmer
    # would: through the import library, and statically.
    rm -rf "$lib"
    mkdir -p "$lib"
    cp "$dir/lib/orna-player.dll" "$dir/lib/liborna-player.dll.a" "$dir/lib/liborna-player.a" "$lib/"
    "$triplet-gcc" -std=c99 -O2 -Wall -Wextra -Werror -I"$root/include" -o "$lib/render-wav.exe" \
        examples/render_wav.c -L"$lib" -lorna-player
    "$triplet-gcc" -std=c99 -O2 -Wall -Wextra -Werror -I"$root/include" -o "$lib/render-wav-static.exe" \
        examples/render_wav.c "$lib/liborna-player.a" -lwinmm
    "$triplet-gcc" -std=c99 -O2 -Wall -Wextra -Werror -I"$root/include" -o "$lib/song-wav.exe" \
        examples/song_wav.c -L"$lib" -lorna-player
    local exports imports
    imports=$("$triplet-objdump" -p "$lib/orna-player.dll" | awk '/DLL Name/ {print $3}' | sort | tr '\n' ' ')
    exports=$("$triplet-objdump" -p "$lib/orna-player.dll" | awk '/^\t\[ *[0-9]+\] (player|orna_song)_/ {print $NF}' |
        LC_ALL=C sort | tr '\n' ' ')
    echo "build-windows/$5: orna-player.dll $(stat -c %s "$lib/orna-player.dll") bytes, $(echo $exports | wc -w) operations" \
        "exported; imports: $imports; liborna-player.dll.a, liborna-player.a, render-wav.exe, render-wav-static.exe, song-wav.exe"
    for dll in $imports; do
        case " KERNEL32.DLL WINMM.DLL MSVCRT.DLL " in *" ${dll^^} "*) ;;
            *) echo "build-windows: orna-player.dll imports $dll" >&2; exit 1 ;; esac
    done
    # The operations the headers declare, as the build lists them.
    [ "$exports" = "$(tr '\n' ' ' <"$dir/lib/orna-player.exports")" ] ||
        { echo "build-windows: orna-player.dll exports $exports, not the operations the headers declare" >&2; exit 1; }
}

cross_build cross i686-w64-mingw32 orna-viewer.exe mixer-kernel-tests.exe lib32
cross_build cross64 x86_64-w64-mingw32 orna-viewer64.exe mixer-kernel-tests64.exe lib64
