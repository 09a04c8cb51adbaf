#!/usr/bin/env bash
# Installs the Debian packages a build needs, when they are missing.
# Idempotent and silent when everything is present.
#   scripts/install-deps.sh GROUP...   groups: build test fuzz bench windows web package
set -euo pipefail

packages_for() {
    case "$1" in
        build)   echo "cmake ninja-build g++ pkg-config libgtest-dev libsdl2-dev libpng-dev zlib1g-dev libssl-dev libx11-dev libxrandr-dev libwayland-dev libglib2.0-dev" ;;
        # PulseAudio, and PipeWire with its PulseAudio service and the session
        # bus it runs on, for what is heard through a sound server; the
        # Wayland compositors of the viewer's Wayland test (sway with its
        # screenshots, keyboard and background; mutter with its session bus;
        # weston), with Xwayland, and xwininfo for an X window's shape; clang-format
        # for the core's layout.
        test)    echo "xvfb xauth xdotool imagemagick pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon"
                 echo "sway swaybg grim wtype mutter dbus weston xwayland x11-utils python3 clang-format" ;;
        fuzz)    echo "clang libclang-rt-14-dev" ;;
        bench)   echo "libbenchmark-dev libxmp-dev libopenmpt-dev g++-mingw-w64-i686 binutils-mingw-w64-i686 linux-perf" ;;
        # Both cross compilers and 64-bit Wine everywhere; 32-bit Wine only
        # where the kernel can execute 32-bit programs at all.
        windows)
            echo "g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64"
            echo "wine wine64 xvfb xauth xdotool imagemagick pulseaudio"
            if "$(dirname "$0")/host-runs-32bit.sh" >/dev/null; then echo "wine32:i386"; fi ;;
        # The page: Debian's emscripten (its system libraries come prebuilt), and
        # Chromium and Firefox ESR with Python's server and PulseAudio for its
        # tests (the drivers come from npm, which comes with the machine's node).
        web)     echo "emscripten binaryen g++ zlib1g-dev libssl-dev chromium firefox-esr pulseaudio python3" ;;
        # The packages: Debian's tools to build and check them, zip for the others.
        package) echo "dpkg-dev debhelper fakeroot lintian appstream zip unzip" ;;
        *) echo "install-deps: unknown group '$1'" >&2; exit 2 ;;
    esac
}

missing=()
need_i386=0
for group in "$@"; do
    for p in $(packages_for "$group"); do
        status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
        if [ "$status" != "install ok installed" ]; then
            missing+=("$p")
            case "$p" in *:i386) need_i386=1 ;; esac
        fi
    done
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if [ $need_i386 = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
