#!/usr/bin/env bash
# Builds the Debian packages the Debian way (dpkg-buildpackage -b, debhelper
# and the project's CMake build) from a copy of the source tree, so that the
# build's by-products stay out of the tree and its parent:
#   scripts/build-debs.sh DIR    the copy in DIR/orna-VERSION/, the .deb files
#                                and the .buildinfo and .changes files in DIR/
# The copy holds the files git knows (tracked or new, not ignored), or, out of
# a git checkout, the tree without its build folders. The version and the
# build date (SOURCE_DATE_EPOCH) come from debian/changelog.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
rm -rf "$out"
src=$out/orna-$version
mkdir -p "$src"
out=$(cd "$out" && pwd)
src=$out/orna-$version

cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        tar --null -T - -cf - | tar -C "$src" -xf -
else
    tar --exclude=./build --exclude='./build-*' --exclude=./dist -cf - . | tar -C "$src" -xf -
fi

cd "$src"
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"
dpkg-buildpackage -b -uc -us >"$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log" >&2
    echo "build-debs: dpkg-buildpackage failed (the whole log is $out/build.log)" >&2
    exit 1
}
ls "$out"/*.deb
