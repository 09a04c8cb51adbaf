#!/usr/bin/env bash
# package_check.sh BUILD DIST: checks the Debian packages in DIST (made by
# make package-deb) the way a person meets them:
#   - the same tree built again, in another folder with another time zone,
#     locale and umask, gives the same bytes for every package;
#   - lintian finds no error and no warning;
#   - the viewer's AppStream file passes appstreamcli validate;
#   - as root: apt-get install ./DIST/*.deb, then the installed xm-render
#     renders the tune exactly as BUILD's does, a C program built against the
#     installed dev package with pkg-config (and one with find_package) plays
#     in pull mode exactly as xm-render, the installed viewer shows its
#     window and first picture on a virtual screen and quits on Escape; then
#     apt-get purge, after which no file of the packages is left, nothing
#     else has gone, and no package the install pulled in stays.
# BUILD gives the reference xm-render, screen-check and the painted assets.
# Where the packages are installed already, or without root, the
# install-run-purge part is skipped with one line saying why.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
dist=$(cd "$2" && pwd)
packages="orna-viewer orna-tools liborna-player1 liborna-player-dev"
work=$(mktemp -d /tmp/orna-package.XXXXXX)
xvfb_pid="" viewer_pid="" installed=0
tune=$root/assets/tune.xm

fail() {
    echo "package_check: FAIL: $*" >&2
    exit 1
}
say() { echo "package_check: $*"; }
# apt and dpkg wait for a lock held by another install instead of failing.
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

cleanup() {
    set +e
    [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    if [ "$installed" = 1 ]; then
        echo "package_check: removing the packages after a failure" >&2
        apt purge -y -qq $packages >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT

debs=$(cd "$dist" && ls ./*.deb 2>/dev/null | sort) || true
[ -n "$debs" ] || fail "no .deb files in $dist (make package-deb builds them)"
for package in $packages; do
    ls "$dist/${package}_"*.deb >/dev/null 2>&1 || fail "$dist has no $package package"
done

# --- The same bytes from a second build ---------------------------------------
again=$root/build-deb/again
start=$(date +%s)
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 "$root/scripts/build-debs.sh" "$again" >/dev/null)
for deb in $debs; do
    cmp -s "$dist/$deb" "$again/$deb" || {
        diff <(dpkg-deb -c "$dist/$deb") <(dpkg-deb -c "$again/$deb") >&2 || true
        fail "${deb#./} differs between two builds of the same tree ($dist, $again)"
    }
done
say "a second build (in $again, another time zone, locale and umask) gave the same bytes:" \
    "$(echo $debs | sed 's|\./||g') ($(( $(date +%s) - start )) s)"

# --- lintian and AppStream -----------------------------------------------------
(cd "$dist" && lintian --fail-on error,warning --display-info $debs) >"$work/lintian.txt" 2>&1 ||
    { grep -v 'running with root privileges' "$work/lintian.txt" >&2; fail "lintian reports errors or warnings"; }
say "lintian: no errors or warnings$(grep -c '^[IP]:' "$work/lintian.txt" | sed 's/^0$//; s/.\+/ (& notes, below)/')"
grep '^[IP]:' "$work/lintian.txt" | sed 's/^/    /' || true
dpkg-deb -x "$dist/$(cd "$dist" && ls orna-viewer_*.deb)" "$work/viewer-deb"
appstreamcli validate --no-net "$work"/viewer-deb/usr/share/metainfo/*.metainfo.xml >"$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt" >&2; fail "appstreamcli validate rejects the viewer's metainfo file"; }
say "appstreamcli validate: $(tail -n 1 "$work/appstream.txt")"

# --- Install, run, purge ------------------------------------------------------
if [ "$(id -u)" != 0 ]; then
    say "the install-run-purge check is skipped: it needs root (apt-get install)"
    exit 0
fi
present=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' $packages 2>/dev/null | awk '$2 != "not-installed" {print $1}' || true)
if [ -n "$present" ]; then
    say "the install-run-purge check is skipped: $(echo $present) already installed on this machine, left as it is"
    exit 0
fi

# What the machine holds before: the files under the folders packages fill,
# and the installed packages.
snapshot() { find /usr /etc /opt /var/lib/dpkg/info -xdev 2>/dev/null | LC_ALL=C sort; }
snapshot >"$work/files-before"
dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Status}\n' | awk '$2 == "installed" {print $1}' |
    LC_ALL=C sort >"$work/packages-before"

installed=1
(cd "$dist" && apt install -y -qq --no-install-recommends $debs) >"$work/install.txt" 2>&1 ||
    { cat "$work/install.txt" >&2; fail "apt-get install ./*.deb failed"; }
dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Status}\n' | awk '$2 == "installed" {print $1}' |
    LC_ALL=C sort >"$work/packages-installed"
pulled=$(LC_ALL=C comm -13 "$work/packages-before" "$work/packages-installed" | grep -v -E "^($(echo $packages | tr ' ' '|')):" || true)
say "installed $(echo $debs | sed 's|\./||g')${pulled:+, pulling in $(echo $pulled)}"
for package in $packages; do dpkg -L "$package"; done | LC_ALL=C sort -u >"$work/package-files"

# The tools, the version and the render.
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
[ "$(/usr/bin/xm-info --version)" = "xm-info $version" ] || fail "the installed xm-info --version is not $version"
/usr/bin/xm-render "$tune" -o "$work/installed.wav" --volume 18 2>/dev/null || fail "the installed xm-render failed"
"$build/bin/xm-render" "$tune" -o "$work/expected.wav" --volume 18 2>/dev/null
cmp -s "$work/installed.wav" "$work/expected.wav" || fail "the installed xm-render's WAV differs from the build's"
say "the installed xm-render renders the tune as the build's does ($(stat -c %s "$work/expected.wav") bytes)"

# A C program against the installed library, the way its manual page says:
# the example from the dev package, built with pkg-config (shared and
# static) and with CMake's find_package, run in pull mode. Both look only
# where the package put its files, past a copy that make install may have
# put under /usr/local.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
export PKG_CONFIG_LIBDIR=/usr/lib/$multiarch/pkgconfig
[ "$(pkg-config --modversion orna-player)" = "$version" ] || fail "pkg-config gives not version $version"
cp -R /usr/share/doc/liborna-player-dev/examples "$work/examples"
cd "$work/examples"
cc -std=c99 -O2 -Wall -Wextra -Werror -o render-wav render_wav.c $(pkg-config --cflags --libs orna-player) ||
    fail "render_wav.c does not build with pkg-config against the installed package"
cc -std=c99 -O2 -Wall -Wextra -Werror -o render-wav-static render_wav.c $(pkg-config --cflags orna-player) \
    /usr/lib/$multiarch/liborna-player.a $(pkg-config --libs-only-l --static orna-player | sed 's/-lorna-player//') ||
    fail "render_wav.c does not build against the installed static library"
deps=$(ldd render-wav)
echo "$deps" | grep -q '=> /\(usr/\)\?lib/.*/liborna-player\.so\.1 ' || fail "render-wav does not use the installed library: $deps"
cmake -S . -B cmake-build -DCMAKE_BUILD_TYPE=Release -DOrnaPlayer_DIR=/usr/lib/$multiarch/cmake/OrnaPlayer >/dev/null && cmake --build cmake-build >/dev/null ||
    fail "the examples do not build with find_package(OrnaPlayer) against the installed package"
for program in ./render-wav ./render-wav-static cmake-build/render-wav; do
    "$program" "$tune" got.wav 18 || fail "$program failed"
    cmp -s got.wav "$work/expected.wav" || fail "$program's WAV differs from xm-render's"
done
cd "$work"
say "render_wav.c built with pkg-config (shared, static) and find_package plays the tune in pull mode as xm-render"

# The installed viewer on a virtual screen of its own: the window centred
# with the skin and picture 0 after its automatic scroll, then Escape.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    fail "Xvfb and xdotool are needed (scripts/install-deps.sh test installs them)"
fi
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -wr 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(tail -n 1 "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
import -window root -depth 8 "ppm:$work/desktop.ppm"
SDL_AUDIODRIVER=dummy /usr/bin/orna-viewer >"$work/viewer.log" 2>&1 &
viewer_pid=$!
shown=""
for _ in $(seq 200); do
    import -window root -depth 8 "ppm:$work/shot.ppm"
    if shown=$("$build/bin/screen-check" "$work/shot.ppm" "$work/desktop.ppm" "$build/assets" 152 34 0 -190); then break; fi
    kill -0 "$viewer_pid" 2>/dev/null || { cat "$work/viewer.log" >&2; fail "the installed viewer ended by itself"; }
    shown=""
    sleep 0.1
done
[ -n "$shown" ] || { convert "$work/shot.ppm" /tmp/orna-package-viewer.png; fail "the installed viewer's window is not as expected (screenshot /tmp/orna-package-viewer.png)"; }
xdotool key Escape
status=0
for _ in $(seq 500); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.01; done
kill -0 "$viewer_pid" 2>/dev/null && fail "the installed viewer still runs 5 s after Escape"
wait "$viewer_pid" || status=$?
viewer_pid=""
[ "$status" = 0 ] || fail "the installed viewer exited with code $status after Escape"
kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
say "the installed viewer showed its window ($shown) and quit on Escape"

# Purge, and compare.
apt purge -y -qq $packages >"$work/purge.txt" 2>&1 || { cat "$work/purge.txt" >&2; fail "apt-get purge failed"; }
installed=0
if [ -n "$pulled" ]; then
    apt purge -y -qq $pulled >>"$work/purge.txt" 2>&1 || { cat "$work/purge.txt" >&2; fail "apt-get purge $pulled failed"; }
fi
left=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' $packages 2>/dev/null | awk '$2 != "not-installed"' || true)
[ -z "$left" ] || fail "dpkg still knows after the purge: $left"
snapshot >"$work/files-after"
# New files no package owns were left behind; files a package still owns
# that have gone were taken. (Files another install on the machine adds or
# removes meanwhile belong to its packages and are not counted.)
added=$(LC_ALL=C comm -13 "$work/files-before" "$work/files-after" |
    while IFS= read -r file; do dpkg -S "$file" >/dev/null 2>&1 || echo "$file"; done)
removed=$(LC_ALL=C comm -23 "$work/files-before" "$work/files-after" |
    while IFS= read -r file; do dpkg -S "$file" >/dev/null 2>&1 && echo "$file"; done || true)
[ -z "$added" ] || fail "the purge left files behind: $added"
[ -z "$removed" ] || fail "files of other packages went with the purge: $removed"
while IFS= read -r file; do
    [ -d "$file" ] || [ ! -e "$file" ] || fail "$file of the packages is still there"
done <"$work/package-files"
say "purged $(echo $packages)${pulled:+ and $(echo $pulled)}: no file of theirs is left, none other has gone" \
    "(file lists before the install and after the purge compared: $(wc -l <"$work/files-after") paths under /usr /etc /opt /var/lib/dpkg/info)"
