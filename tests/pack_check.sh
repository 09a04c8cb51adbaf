#!/usr/bin/env bash
# orna-pack as a person uses it:
# - the built-in pack's own files (the build's pictures and the tune) make a
#   viewer equal byte for byte to the build's;
# - bad packs: each gets one line naming the file and what is wrong, exit 1,
#   and nothing in the output folder;
# - a pack of its own (tests/make_test_pack.sh: three pictures of different
#   heights, one shorter than the pane, PNG and BMP, a skin of its own shape,
#   a title; a corpus module)
#   makes a viewer that, on a virtual X screen, shows every picture exactly,
#   pages and scrolls to the pictures' own limits, is shaped by its skin, is
#   named by its title, quits on Escape with 0, and played the module equal
#   to xm-render's sample for sample.
#
#   tests/pack_check.sh ORNA_PACK VIEWER ASSET_DIR TUNE XM_RENDER PCM_MATCH SCREEN_CHECK CORPUS_DIR
set -uo pipefail

orna_pack=$1
viewer=$2
assets=$3
tune=$4
xm_render=$5
pcm_match=$6
screen_check=$7
corpus=$8

for tool in convert xdotool import Xvfb; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh test)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
viewer_pid=""
cleanup() {
    [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- The built-in pack through orna-pack: the build's viewer, byte for byte ----
mkdir "$work/builtin"
cp "$assets"/picture_*.bmp "$tune" "$work/builtin/"
if "$orna_pack" build "$work/builtin" -o "$work/builtin-out" 2>"$work/err.txt"; then
    cmp -s "$work/builtin-out/orna-viewer" "$viewer" ||
        fail "the built-in pack through orna-pack differs from the build's viewer"
else
    fail "orna-pack refused the built-in pack: $(cat "$work/err.txt")"
fi

# --- Bad packs -------------------------------------------------------------------
# A good pack to spoil: one small picture and the tune.
good=$work/good
mkdir "$good"
convert -size 640x10 gradient:red-blue "$good/a.png"
cp "$tune" "$good/tune.xm"
chmod u+w "$good"/*

# A grey PNG of 640 x 16385 (more rows than ImageMagick makes by default).
tall_png='import struct, sys, zlib
def chunk(kind, data): return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\x80" * 640 for _ in range(16385))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 640, 16385, 8, 0, 0, 0, 0))
open(sys.argv[1], "wb").write(png + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))'

# Each case: a name, the commands that spoil a copy of the good pack (in its
# folder, $p), and the line orna-pack must print (an extended regex). What
# the output folder held before is all it may hold after.
bad_pack() {  # name spoil expected [outdir]
    local name=$1 spoil=$2 expected=$3 out=${4:-$work/out-$1}
    local p=$work/bad-$name
    cp -r "$good" "$p"
    (cd "$p" && eval "$spoil")
    mkdir -p "$out" 2>/dev/null
    local before
    before=$(ls -A "$out" 2>/dev/null)
    "$orna_pack" build "$p" -o "$out" >"$work/out.txt" 2>"$work/err.txt"
    local code=$? lines
    lines=$(wc -l <"$work/err.txt")
    if [ "$code" != 1 ] || [ "$lines" != 1 ] || ! grep -Eq "^orna-pack: $expected\$" "$work/err.txt"; then
        fail "bad pack '$name': exit $code, said '$(cat "$work/err.txt")', expected 'orna-pack: $expected'"
    fi
    if [ -d "$out" ] && [ "$(ls -A "$out")" != "$before" ]; then
        fail "bad pack '$name' left $(ls -A "$out" | tr '\n' ' ')in the output folder"
    fi
}
bad_pack no-module 'rm tune.xm' ".*bad-no-module: no module \(one \.xm file\)"
bad_pack two-modules 'cp tune.xm tune2.xm' ".*: more than one module \(tune\.xm, tune2\.xm\)"
bad_pack no-pictures 'rm a.png' ".*: no pictures \(\.png or \.bmp files\)"
bad_pack too-many 'for i in $(seq 100); do touch p$i.png; done' ".*: 101 pictures: at most 100"
bad_pack wide 'convert -size 641x10 xc:red a.png' "a\.png: 641 pixels wide: a picture is 640"
bad_pack narrow 'convert -size 320x10 xc:red a.bmp' "a\.bmp: 320 pixels wide: a picture is 640"
bad_pack tall "python3 -c '$tall_png' a.png" "a\.png: 16385 pixels high: a picture is at most 16384"
bad_pack not-an-image 'echo hello >a.png' "a\.png: not a PNG or BMP image"
bad_pack broken-png 'head -c 100 a.png >b.png' "b\.png: not a readable PNG \(.*\)"
bad_pack palette-bmp 'convert -size 640x10 xc:red -type Palette BMP3:b.bmp' "b\.bmp: not a BMP this program reads \(uncompressed, 24 or 32 bits a pixel\)"
bad_pack jpeg 'convert -size 640x10 xc:red b.jpg' "b\.jpg: a picture must be a PNG or BMP"
bad_pack not-xm 'echo hello >tune.xm' "tune\.xm: not an XM module"
bad_pack truncated-xm 'head -c 400 tune.xm >t && mv t tune.xm' "tune\.xm: .*truncated.*"
bad_pack skin-size 'convert -size 700x700 xc:orange skin.png' "skin\.png: 700 x 700 pixels: a skin is 720 x 700"
bad_pack skin-shape 'convert -size 720x700 xc:orange -alpha set -fill none -draw "color 300,200 point" skin.png' \
    "skin\.png: its shape leaves the picture pane \(40, 40 to 680, 540\) at 300, 200"
bad_pack icon 'convert -size 32x16 xc:red icon.png' "icon\.png: 32 x 16 pixels: an icon is square, at least 16 pixels a side"
bad_pack title-long 'printf "%070d" 0 >title.txt' "title\.txt: a title of more than 63 characters"
bad_pack title-lines 'printf "one\ntwo\n" >title.txt' "title\.txt: more than one line"
bad_pack title-empty ': >title.txt' "title\.txt: holds no title"
bad_pack no-folder 'cd .. && rm -r "$p"' ".*/bad-no-folder: not a folder that can be read"
touch "$work/a-file"
bad_pack out-not-folder ':' ".*/a-file/sub: the folder cannot be made" "$work/a-file/sub"
mkdir -p "$work/out-taken/orna-viewer"
bad_pack out-taken ':' ".*/out-taken: orna-viewer cannot be written there" "$work/out-taken"
rmdir "$work/out-taken/orna-viewer" 2>/dev/null

# --- A pack of its own, on the screen -------------------------------------------------
pack=$work/pack
module=$(ls "$corpus"/*.xm 2>/dev/null | head -1)
if [ -z "$module" ]; then
    echo "note: no corpus modules in $corpus; the pack plays the tune instead"
    module=$tune
fi
"$(dirname "$0")/make_test_pack.sh" "$pack" "$module"
if ! "$orna_pack" build "$pack" -o "$work/pack-out" 2>"$work/err.txt"; then
    fail "orna-pack refused the test's pack: $(cat "$work/err.txt")"
    exit 1
fi
program=$work/pack-out/orna-viewer

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -wr 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "SKIP: Xvfb did not start: $(tail -1 "$work/xvfb.log")"
    exit 77
fi
export DISPLAY=":$(cat "$work/display")"
import -window root -depth 8 "ppm:$work/desktop.ppm"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$program" >"$work/viewer.log" 2>&1 &
viewer_pid=$!
started=$(date +%s%N)
window=""
for _ in $(seq 300); do
    window=$(xdotool search --name '^Pack Check$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    fail "no window named by the pack's title appeared"
    cat "$work/viewer.log"
    exit 1
fi

# Waits until the screen shows picture PICTURE at OFFSET (screen-check's line
# on success, left in $shown).
shows() {  # picture offset
    for _ in $(seq 100); do
        import -window root -depth 8 "ppm:$work/shot.ppm"
        shown=$("$screen_check" "$work/shot.ppm" "$work/desktop.ppm" "$program" 152 34 "$1" "$2") && return 0
        sleep 0.1
    done
    return 1
}
press() {  # key count
    for _ in $(seq "$2"); do xdotool key "$1"; done
}

# Picture 0 (300 rows) scrolls up by 190 rows by itself.
shows 0 -190 && echo "$shown" || fail "picture 0 after its own scroll: $shown"
# Picture 1 (1230 rows, a pane height of 1238): Up steps 6 rows while the
# picture's end stays at least 470 rows below the pane's top, so it stops at
# -768 (470 - 1238 = -768); Down goes back to 0 and no further.
press Right 1
shows 1 0 && echo "$shown" || fail "picture 1 after Right: $shown"
press Up 140
shows 1 -768 && echo "$shown" || fail "picture 1 scrolled to its lowest: $shown"
press Down 140
shows 1 0 && echo "$shown" || fail "picture 1 scrolled back to its top: $shown"
# Picture 2 is the last: Right stays on it.
press Right 2
shows 2 0 && echo "$shown" || fail "picture 2, the last, after Right Right: $shown"
press Left 3
shows 0 0 && echo "$shown" || fail "picture 0, the first, after Left three times: $shown"

# Compared up to the shorter of the time played and what the device wrote.
played=$((($(date +%s%N) - started) / 1000000000))
written=$(($(stat -c %s "$work/audio.raw") / 192000))
[ "$written" -lt "$played" ] && played=$written
xdotool key Escape
for _ in $(seq 500); do
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.01
done
if kill -0 "$viewer_pid" 2>/dev/null; then
    fail "the viewer still runs 5 s after Escape"
else
    wait "$viewer_pid"
    code=$?
    viewer_pid=""
    [ "$code" = 0 ] || fail "the viewer exited with code $code after Escape"
fi
# What the device played up to Escape is the module at level 18.
"$xm_render" "$pack/module.xm" -o "$work/expected.raw" --volume 18 --seconds $((played + 10)) >/dev/null ||
    fail "xm-render did not render the pack's module"
if [ "$played" -gt 3 ]; then
    "$pcm_match" "$work/audio.raw" "$work/expected.raw" "$((played - 3))" ||
        fail "the music is not what xm-render renders of the pack's module"
fi

if [ "$failures" != 0 ]; then
    echo "--- viewer output"
    cat "$work/viewer.log"
    exit 1
fi
echo "PASS: the built-in pack made anew byte for byte; the bad packs said so and left nothing; the test's pack shown, paged, scrolled to its limits and heard as xm-render renders it"
