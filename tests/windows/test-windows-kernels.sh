#!/usr/bin/env bash
# Runs the mixer's bit-for-bit checker built for Windows under Wine and fails
# on any difference between a fast loop and the plain one.
# Usage: tests/windows/test-windows-kernels.sh EXE WINE_LOADER
#   EXE          build-windows/mixer-kernel-tests.exe (or the 64-bit one)
#   WINE_LOADER  the Wine to run it with: wine, wine64, /usr/lib/wine/wine64, ...
# Uses $WINEPREFIX when set, else a fresh prefix that is removed afterwards.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 EXE WINE_LOADER" >&2
    exit 2
fi
exe=$1
loader=$2
if [ ! -f "$exe" ]; then
    echo "test-windows-kernels: $exe does not exist (make windows builds it)" >&2
    exit 1
fi
if ! command -v "$loader" >/dev/null; then
    echo "test-windows-kernels: the Wine loader $loader is not available" >&2
    exit 1
fi
fresh_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
    fresh_prefix=$(mktemp -d /tmp/orna-kernels-wine.XXXXXX)
    WINEPREFIX=$fresh_prefix
fi
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all}
log=$(mktemp /tmp/orna-kernels-log.XXXXXX)
trap 'rm -f "$log"; if [ -n "$fresh_prefix" ]; then rm -rf "$fresh_prefix"; fi' EXIT
status=0
"$loader" "$exe" >"$log" 2>&1 || status=$?
# Wine writes the console's line ends as CR LF.
summary=$(tr -d '\r' <"$log" | grep -E '^[0-9]+ passed, [0-9]+ failed$' || true)
if [ "$status" -ne 0 ] || [ -z "$summary" ] || [[ "$summary" != *" 0 failed" ]]; then
    tr -d '\r' <"$log" | grep -v '^wine: ' || true
    echo "test-windows-kernels: FAILED ($exe under $loader, exit status $status)"
    exit 1
fi
# The paths the processor offered, and each test's name only when it failed.
tr -d '\r' <"$log" | grep -v -e '^wine: ' -e '^ok ' -e '^[0-9]* passed, ' || true
echo "test-windows-kernels: $exe under $loader: $summary"
