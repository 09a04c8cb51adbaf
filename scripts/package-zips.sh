#!/usr/bin/env bash
# The zips people download, made the same byte for byte from the same files:
#   scripts/package-zips.sh windows DIR   DIR/orna-VERSION-windows.zip from
#       build-windows/ (make windows): both viewers, the player library for
#       32 and 64 bits (DLL, import library, static library), the header,
#       the examples and a short README
#   scripts/package-zips.sh web DIR       DIR/orna-VERSION-web.zip: whatever
#       make web put in build-web/, the page's static folder as it is
#   scripts/package-zips.sh pack DIR      DIR/orna-VERSION-pack-linux.tar.gz:
#       orna-pack with the three viewers it builds on (build/bin/'s Linux
#       viewer, build-windows/'s 32-bit viewer, build-wasm/'s page kit), its
#       manual page and a short README; a tar, which keeps the programs'
#       modes
# Each holds one folder named after it; every file in it carries the date
# of debian/changelog's newest entry. Prints the archive's path.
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
        sed "s/@VERSION@/$version/; s/\$/\r/" "$root/docs/windows-README.txt" >"$folder/README.txt"
        sed 's/$/\r/' "$root/LICENSE" >"$folder/LICENSE.txt" ;;
    web)
        from=$root/build-web
        [ -f "$from/index.html" ] || { echo "package-zips: $from/index.html is missing (make web)" >&2; exit 1; }
        cp -R "$from/." "$folder/" ;;
    pack)
        name=orna-$version-pack-linux
        folder=$stage/$name
        need=("$root/build/bin/orna-pack" "$root/build/bin/orna-viewer" "$root/build/man/orna-pack.1"
              "$root/build-windows/orna-viewer.exe" "$root/build-wasm/orna-viewer-page/index.html.in")
        for file in "${need[@]}"; do
            [ -f "$file" ] || { echo "package-zips: $file is missing (make, make windows, make web)" >&2; exit 1; }
        done
        mkdir -p "$folder/bin" "$folder/lib/orna-pack" "$folder/share/man/man1"
        cp "$root/build/bin/orna-pack" "$root/build/bin/orna-viewer" "$folder/bin/"
        cp "$root/build-windows/orna-viewer.exe" "$folder/lib/orna-pack/"
        cp -R "$root/build-wasm/orna-viewer-page" "$folder/lib/orna-pack/"
        cp "$root/build/man/orna-pack.1" "$folder/share/man/man1/"
        sed "s/@VERSION@/$version/" "$root/docs/pack-README.txt" >"$folder/README.txt"
        cp "$root/LICENSE" "$folder/"
        find "$folder" -type d -exec chmod 755 {} +
        find "$folder" -type f -exec chmod 644 {} +
        chmod 755 "$folder/bin/orna-pack" "$folder/bin/orna-viewer"
        rm -f "$dist/$name.tar.gz"
        (cd "$stage" && TZ=UTC tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner -cf - "$name" |
            gzip -9 -n >"$dist/$name.tar.gz")
        echo "$dist/$name.tar.gz"
        exit 0 ;;
    *) echo "package-zips: windows, web or pack, not '$kind'" >&2; exit 2 ;;
esac

# The same bytes from the same files: fixed modes and times, a sorted file
# list, no extra attributes, times read in UTC.
find "$folder" -type d -exec chmod 755 {} +
find "$folder" -type f -exec chmod 644 {} +
find "$folder" -exec touch -h -d "@$epoch" {} +
rm -f "$dist/$name.zip"
(cd "$stage" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$dist/$name.zip")
echo "$dist/$name.zip"
