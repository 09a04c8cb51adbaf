#!/bin/sh
# library_check.sh BUILD SOURCE: the player as a library, installed into a
# temporary prefix and used from outside the tree the way a programmer
# would: the examples built once with pkg-config (shared and static) and
# once with CMake's find_package; the WAV examples' output compared byte for
# byte with xm-render's on the tune and every corpus module (the song example
# at 44100, and on the tune at 22050, 48000 and 96000); the exports, the
# Debian symbols file and the manual page against the headers; both headers
# compiled as strict C99 and as C++; the dependencies of a pull-only program
# read with ldd; the device and SDL callback examples run headless.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "library_check: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
libdir=$(dirname "$(find "$prefix" -name 'liborna-player.so.1' | head -n 1)")
[ -n "$libdir" ] && [ "$libdir" != . ] || fail "liborna-player.so.1 is not installed"
for file in include/orna/player.h include/orna/song.h share/man/man3/orna-player.3; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
for file in liborna-player.a liborna-player.so pkgconfig/orna-player.pc cmake/OrnaPlayer/OrnaPlayerConfig.cmake; do
    [ -e "$libdir/$file" ] || fail "${libdir#$prefix/}/$file is not installed"
done
readelf -d "$libdir/liborna-player.so.1" | grep -q 'SONAME.*\[liborna-player\.so\.1\]' || fail "no SONAME liborna-player.so.1"
# Only the public operations leave the shared library: the ones the headers
# declare, as the build lists them.
expected=$(tr '\n' ' ' <"$build/lib/orna-player.exports")
[ -n "$expected" ] || fail "the build lists no exported operations"
exported=$(nm -D --defined-only "$libdir/liborna-player.so.1" | awk '$2 == "T" {print $3}' | LC_ALL=C sort | tr '\n' ' ')
[ "$exported" = "$expected" ] || fail "exports: $exported"
# The static library's global names are the same ones.
globals=$(nm -g --defined-only "$libdir/liborna-player.a" | awk '$2 ~ /^[A-Z]$/ {print $3}' | LC_ALL=C sort | tr '\n' ' ')
[ "$globals" = "$expected" ] || fail "the static library defines: $globals"
# The Debian symbols file names each of them, and the manual page shows each.
symbols=$(sed -n 's/^ \([a-z_0-9]*\)@Base .*/\1/p' "$source/debian/liborna-player1.symbols" | LC_ALL=C sort | tr '\n' ' ')
[ "$symbols" = "$expected" ] || fail "debian/liborna-player1.symbols names: $symbols"
for name in $expected; do
    grep -q "$name(" "$prefix/share/man/man3/orna-player.3" || fail "orna-player(3) does not show $name"
done

# From outside the tree.
cp -R "$source/examples" "$work/examples"
cd "$work/examples"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
cflags=$(pkg-config --cflags orna-player)
libs=$(pkg-config --libs orna-player)
cc -std=c99 -O2 -Wall -Wextra -Werror $cflags -o render-wav render_wav.c $libs -Wl,-rpath,"$libdir" ||
    fail "render-wav does not build with pkg-config"
cc -std=c99 -O2 -Wall -Wextra -Werror $cflags -o play play.c $libs -Wl,-rpath,"$libdir" ||
    fail "play does not build with pkg-config"
cc -std=c99 -O2 -Wall -Wextra -Werror $cflags -o render-wav-static render_wav.c "$libdir/liborna-player.a" \
    $(pkg-config --libs-only-other --libs-only-l --static orna-player | sed 's/-lorna-player//') ||
    fail "render-wav does not build against the static library"
cc -std=c99 -O2 -Wall -Wextra -Werror $cflags $(pkg-config --cflags sdl2) -o sdl-callback sdl_callback.c $libs \
    $(pkg-config --libs sdl2) -Wl,-rpath,"$libdir" || fail "sdl-callback does not build with pkg-config"
for example in song_wav mix_two; do
    cc -std=c99 -O2 -Wall -Wextra -Werror $cflags -o "$(echo $example | tr _ -)" $example.c $libs -Wl,-rpath,"$libdir" ||
        fail "$example does not build with pkg-config"
done
cc -std=c99 -O2 -Wall -Wextra -Werror $cflags $(pkg-config --cflags sdl2) -o crossfade crossfade.c $libs \
    $(pkg-config --libs sdl2) -Wl,-rpath,"$libdir" || fail "crossfade does not build with pkg-config"
cmake -S . -B cmake-build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null ||
    fail "find_package(OrnaPlayer) failed"
cmake --build cmake-build >/dev/null || fail "the examples do not build with find_package"

# The header alone, as strict C99 and as C++.
cat > header.c <<'C'
#include <orna/player.h>
int main(void) {
    PlayerSongLength length;
    int16_t frames[2];
    player_set_volume(25);
    if (player_start(0, 0, PLAY_FROM_MEMORY | PLAY_NO_DEVICE | PLAY_MEASURE | PLAY_NO_LOOP | PLAY_PAUSED)) return 1;
    player_pause(), player_resume(), player_jump_to_order(0), player_stop();
    return (int)(player_read(frames, 1) + player_get_levels() + player_get_position() + player_get_time()) +
           player_get_length(&length) + PLAYER_PASS_LOOPS;
}
C
cat > song-header.c <<'C'
#include <orna/song.h>
int main(void) {
    OrnaError error;
    OrnaSongInfo info;
    PlayerSongLength length;
    int16_t frames[2];
    OrnaSong* song = orna_song_open_memory(0, 0, ORNA_MIN_RATE, ORNA_SONG_NO_LOOP | ORNA_SONG_PAUSED, &error);
    if (song || error.code != ORNA_ERROR_BAD_ARGUMENT || !error.message[0]) return 1;
    if (orna_song_open_memory("x", 1, ORNA_MIN_RATE - 1, 0, &error) || error.code != ORNA_ERROR_BAD_ARGUMENT) return 1;
    song = orna_song_open_memory("x", 1, ORNA_MAX_RATE, 0, &error);
    if (song || error.code == ORNA_OK) return 2;
    if (orna_song_open_file("/nonexistent/song.xm", 44100, 0, &error) || error.code != ORNA_ERROR_CANNOT_READ) return 3;
    orna_song_set_volume(song, 25), orna_song_pause(song), orna_song_resume(song), orna_song_seek(song, 0);
    orna_song_jump_to_order(song, 0), orna_song_get_info(song, &info), orna_song_close(song);
    return (int)(orna_song_read(song, frames, 1) + orna_song_get_levels(song) + orna_song_get_position(song) +
                 orna_song_get_time(song) + orna_song_get_state(song) + orna_song_sample_count(song, 0) +
                 (orna_song_instrument_name(song, 0) != 0) + (orna_song_sample_name(song, 0, 0) != 0)) +
           orna_song_get_length(song, &length) + orna_song_play_passes(song, 1) + ORNA_LIMIT_NONE;
}
C
for name in header song-header; do
    cc -std=c99 -pedantic -Wall -Wextra -Werror $cflags -o $name-c $name.c $libs -Wl,-rpath,"$libdir" ||
        fail "$name.c does not compile as C99"
    cp $name.c $name.cpp
    c++ -std=c++11 -pedantic -Wall -Wextra -Werror $cflags -o $name-cpp $name.cpp $libs -Wl,-rpath,"$libdir" ||
        fail "$name.c does not compile as C++"
    ./$name-c || fail "$name.c: the calls did not return what they promise for no song or a bad one"
done

# A program that only pulls samples needs neither SDL2 nor the C++ runtime.
for program in render-wav render-wav-static cmake-build/render-wav cmake-build/render-wav-static; do
    deps=$(ldd "$program")
    echo "$deps" | grep -q 'liborna-player\|static\|libc\.so' || fail "ldd $program: $deps"
    if echo "$deps" | grep -q 'SDL2\|libstdc++'; then fail "$program links SDL2 or libstdc++: $deps"; fi
done
echo "library_check: ldd render-wav:"
ldd render-wav | sed 's/ (0x[0-9a-f]*)//; s/^/    /'

# The WAV example equals xm-render byte for byte.
compare() {  # compare MODULE PROGRAM [LEVEL]
    "$2" "$1" got.wav ${3:-} || fail "$2 failed on $1"
    "$build/bin/xm-render" "$1" -o expected.wav ${3:+--volume $3} 2>/dev/null || fail "xm-render failed on $1"
    cmp -s got.wav expected.wav || fail "$2 ${3:+(level $3) }differs from xm-render on $1"
}
tune=$source/assets/tune.xm
compare "$tune" ./render-wav
compare "$tune" ./render-wav 18
compare "$tune" ./render-wav-static 7
compare "$tune" cmake-build/render-wav
compare "$tune" cmake-build/render-wav-static 25
# The song example at other rates: one pass, as xm-render renders it at that rate.
for rate in 44100 22050 96000; do
    ./song-wav "$tune" got.wav $rate >/dev/null || fail "song-wav failed at $rate"
    "$build/bin/xm-render" "$tune" -o expected.wav --rate $rate 2>/dev/null || fail "xm-render --rate $rate failed"
    cmp -s got.wav expected.wav || fail "song-wav differs from xm-render --rate $rate"
done
./song-wav "$tune" got.wav 48000 >/dev/null && "$build/bin/xm-render" "$tune" -o expected.wav 2>/dev/null &&
    cmp -s got.wav expected.wav || fail "song-wav differs from xm-render at 48000"
./mix-two "$tune" "$tune" > mixed.raw || fail "mix-two failed"
[ "$(stat -c %s mixed.raw)" -eq $((20 * 44100 / 1024 * 1024 * 4 + 1024 * 4)) ] || fail "mix-two wrote $(stat -c %s mixed.raw) bytes"
SDL_AUDIODRIVER=dummy ./crossfade "$tune" "$tune" </dev/null | grep -q 'crossfade: at' || fail "crossfade did not start"
corpus=$source/../shared/corpus/xm
count=0
if ls "$corpus"/*.xm >/dev/null 2>&1; then
    for module in "$corpus"/*.xm; do
        compare "$module" ./render-wav
        ./song-wav "$module" got.wav 44100 >/dev/null || fail "song-wav failed on $module"
        "$build/bin/xm-render" "$module" -o expected.wav --rate 44100 2>/dev/null || fail "xm-render --rate failed on $module"
        cmp -s got.wav expected.wav || fail "song-wav at 44100 differs from xm-render --rate 44100 on $module"
        count=$((count + 1))
    done
    echo "library_check: the WAV examples equal xm-render (48000 and 44100) on the tune and $count corpus modules"
else
    echo "library_check: no corpus in $corpus; the WAV example was compared on the tune only"
fi

# The device example on a headless driver, and the SDL callback example,
# whose disk driver (unpaced here) writes exactly what the callback pulled:
# xm-render's no-loop output, then silence once the song has ended. While the
# device is still paused, between its opening and the example's unpause, SDL
# writes silence of its own: on a loaded machine a block or more of it comes
# first, so both files are compared from their first frame that is not silent.
drop_leading_silence() {
    python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
start = 0
while start + 4 <= len(data) and data[start:start + 4] == bytes(4):
    start += 4
open(sys.argv[1], "wb").write(data[start:])' "$1" || fail "$1 could not be read"
}
echo | SDL_AUDIODRIVER=dummy ./play "$tune" | grep -q 'stopped at order' || fail "play did not play"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=callback.raw SDL_DISKAUDIODELAY=0 ./sdl-callback "$tune" 60 \
    >/dev/null 2>&1 || fail "sdl-callback failed"
"$build/bin/xm-render" "$tune" -o expected.raw --no-loop 2>/dev/null
drop_leading_silence callback.raw
drop_leading_silence expected.raw
size=$(stat -c %s callback.raw)
expected_size=$(stat -c %s expected.raw)
[ "$size" -ge "$expected_size" ] || fail "sdl-callback pulled $size bytes of $expected_size"
cmp -s -n "$expected_size" callback.raw expected.raw || fail "sdl-callback's frames differ from xm-render's"
[ "$(tail -c +$((expected_size + 1)) callback.raw | tr -d '\000' | wc -c)" -eq 0 ] ||
    fail "sdl-callback played something after the end of the song"
echo "library_check: installed, built with pkg-config and find_package, and checked under a temporary prefix"
