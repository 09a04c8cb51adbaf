#!/bin/sh
# install_check.sh BUILD VERSION: installs the build into a temporary prefix
# and checks what lands there: the programs in bin/ (the installed xm-info
# answers --version), the desktop entry, the icon as 48- and 256-pixel PNG,
# the AppStream metainfo file with the release of this version, and a manual
# page for each program.
set -eu
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "install_check: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

programs="orna-viewer orna-pack xm-info xm-render xm-play"
for program in $programs; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
done
for tool in $programs; do
    page="$prefix/share/man/man1/$tool.1"
    [ -f "$page" ] || fail "share/man/man1/$tool.1 is missing"
    grep -q "^\.TH $(echo "$tool" | tr a-z A-Z) 1 .*$version" "$page" || fail "$tool.1 has no title line with $version"
done
grep -q '^Exec=orna-viewer$' "$prefix/share/applications/orna-viewer.desktop" || fail "no desktop entry"
grep -q '^Icon=orna-viewer$' "$prefix/share/applications/orna-viewer.desktop" || fail "the desktop entry names no icon"
metainfo="$prefix/share/metainfo/example.orna.viewer.metainfo.xml"
[ -f "$metainfo" ] || fail "share/metainfo/example.orna.viewer.metainfo.xml is missing"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"/>" "$metainfo" ||
    fail "the metainfo file has no release $version with a date"

# A PNG signature, then the IHDR chunk with the width and height (big-endian).
for size in 48 256; do
    png="$prefix/share/icons/hicolor/${size}x$size/apps/orna-viewer.png"
    [ -f "$png" ] || fail "no $size-pixel icon"
    header=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
    expected=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$size" "$size")
    [ "$header" = "$expected" ] || fail "the $size-pixel icon is not a $size x $size PNG: $header"
done

[ "$("$prefix/bin/xm-info" --version)" = "xm-info $version" ] || fail "the installed xm-info --version is wrong"

# The installed orna-pack builds on the installed viewer: a pack of one of
# the build's pictures and the tune makes the viewer the build's makes.
mkdir "$prefix/pack"
cp "$build/assets/picture_1203.bmp" "$(dirname "$0")/../assets/tune.xm" "$prefix/pack/"
"$prefix/bin/orna-pack" build "$prefix/pack" -o "$prefix/made" || fail "the installed orna-pack made no viewer"
"$build/bin/orna-pack" build "$prefix/pack" -o "$prefix/made-here" || fail "the build's orna-pack made no viewer"
cmp -s "$prefix/made/orna-viewer" "$prefix/made-here/orna-viewer" ||
    fail "the installed orna-pack made another viewer than the build's"
echo "install_check: installed and checked under a temporary prefix"
