#!/usr/bin/env bash
# The zips people download, made the same byte for byte from the same files:
#   scripts/package-zips.sh windows DIR   DIR/orna-VERSION-windows.zip from
#       build-windows/ (make windows): both viewers, the player library for
#       32 and 64 bits (DLL, import library, static library), the header,
#       the examples and a short README
#   scripts/package-zips.sh web DIR       DIR/orna-VERSION-web.zip: whatever
#       make web put in build-web/, the page's static folder as it is
# Each zip holds one folder named after it; every file in it carries the
# date of debian/changelog's newest entry. Prints the zip's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=$1
mkdir -p "$2"
dist=$(cd "$2" && pwd)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
epoch=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)}
name=orna-$version-$kind
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage/$name
mkdir -p "$folder"

case "$kind" in
    windows)
        from=$root/build-windows
        for file in orna-viewer.exe orna-viewer64.exe; do
            [ -f "$from/$file" ] || { echo "package-zips: $from/$file is missing (make windows)" >&2; exit 1; }
            cp "$from/$file" "$folder/"
        done
        for bits in 32 64; do
            mkdir -p "$folder/lib$bits"
            cp "$from/lib$bits"/{orna-player.dll,liborna-player.dll.a,liborna-player.a} "$folder/lib$bits/"
        done
        mkdir -p "$folder/include/orna" "$folder/examples"
        cp "$root/include/orna/player.h" "$root/include/orna/song.h" "$folder/include/orna/"
        cp "$root"/examples/*.c "$folder/examples/"
        # Windows' line ends for the one text file meant to be read there.
        sed "s/@VERSION@/$version/; s/\$/\r/" "$root/docs/windows-README.txt" >"$folder/README.txt" ;;
    web)
        from=$root/build-web
        [ -f "$from/index.html" ] || { echo "package-zips: $from/index.html is missing (make web)" >&2; exit 1; }
        cp -R "$from/." "$folder/" ;;
    *) echo "package-zips: windows or web, not '$kind'" >&2; exit 2 ;;
esac

# The same bytes from the same files: fixed modes and times, a sorted file
# list, no extra attributes, times read in UTC.
find "$folder" -type d -exec chmod 755 {} +
find "$folder" -type f -exec chmod 644 {} +
find "$folder" -exec touch -h -d "@$epoch" {} +
rm -f "$dist/$name.zip"
(cd "$stage" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$dist/$name.zip")
echo "$dist/$name.zip"
