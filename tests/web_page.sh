#!/usr/bin/env bash
# Runs the web page's tests against the static folder served on 127.0.0.1 by
# scripts/serve-web.py: in headless Chromium (tests/web_page.test.js), then
# in headless Firefox ESR with its sound through a PulseAudio server of the
# test's own (tests/web_page_firefox.test.js). One browser at a time. Then
# the page orna-pack makes from KIT_DIR: of the built-in pack's own files,
# the build's page byte for byte; of the tests' own pack
# (tests/make_test_pack.sh), shown and heard in Chromium (tests/web_pack.test.js).
#
#   tests/web_page.sh WEB_DIR BUILD_DIR KIT_DIR [KEEP_DIR]
#
# WEB_DIR is the page (make web) and KIT_DIR the kit it was made from;
# BUILD_DIR the native build, whose orna-pack, viewer, screen-check,
# pcm-match, xm-render and assets the checks use. The driver
# (scripts/web-driver.sh) is installed into BUILD_DIR/web-driver when
# missing. Without firefox-esr or pulseaudio the Firefox tests are skipped
# with a line saying so. KEEP_DIR, when given, receives the
# screenshots.
set -euo pipefail

web=$(realpath "$1")
build=$(realpath "$2")
kit=$(realpath "$3")
keep=${4:-}
root=$(cd "$(dirname "$0")/.." && pwd)

for tool in chromium node npm convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh web test)"; exit 1; }
done
driver=$build/web-driver
"$root/scripts/web-driver.sh" "$driver"

firefox=yes
if ! command -v firefox-esr >/dev/null || ! command -v pulseaudio >/dev/null; then
    echo "web page: firefox-esr or pulseaudio is not installed (scripts/install-deps.sh web); the Firefox tests are skipped"
    firefox=no
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One browser's test file, served by serve-web.py on a port of its own.
# Each call to a browser has a limit of its own (the driver's, and
# web_page_support.js's for script calls); the file as a whole gets
# FILE_SECONDS (about ten times what it takes here), after which its process
# group (node, the browser, the sound server) is ended, so that a browser
# that stops answering can never hold the run.
FILE_SECONDS=900
# The page served, its pixels and its module: the build's unless set.
page_dir=$web
pixels=$build/assets
module=$root/assets/tune.xm
run_tests() {
    local status=0
    ORNA_WEB_DIR=$page_dir ORNA_TOOLS=$build/bin ORNA_ASSETS=$pixels ORNA_TUNE=$module ORNA_WORK=$work \
        ORNA_DRIVER=$driver python3 "$root/scripts/serve-web.py" --port 0 "$page_dir" \
        timeout --kill-after=20 "$FILE_SECONDS" \
        node --test --test-concurrency=1 --test-reporter=spec "$1" || status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        echo "web page: $(basename "$1") did not end in $FILE_SECONDS s and was stopped"
    fi
    return "$status"
}

status=0
run_tests "$root/tests/web_page.test.js" || status=$?
# Firefox can stop answering for good at a page's start: the page's content
# process waits on a lock inside the browser and the driver's calls go
# unanswered (tests/web_page_support.js, steady). A failed Firefox file is run again, up
# to three runs in all, and passes only if one run passes whole; a fault of
# the page's own fails all three.
if [ "$firefox" = yes ]; then
    for run in 1 2 3; do
        if run_tests "$root/tests/web_page_firefox.test.js"; then break; fi
        if [ "$run" = 3 ]; then status=1; break; fi
        echo "web page: the Firefox tests failed (above, run $run of 3); running them again"
    done
fi

# orna-pack as installed with the kit: the page of the built-in pack's own
# files is the build's, and the tests' pack is shown and heard.
install=$work/install
mkdir -p "$install/bin" "$install/lib/orna-pack"
cp "$build/bin/orna-pack" "$build/bin/orna-viewer" "$install/bin/"
ln -s "$kit" "$install/lib/orna-pack/orna-viewer-page"
mkdir "$work/builtin"
cp "$build"/assets/picture_*.bmp "$root/assets/tune.xm" "$work/builtin/"
if ! "$install/bin/orna-pack" build "$work/builtin" -o "$work/builtin-out" >"$work/pack.log" 2>&1; then
    echo "FAIL: orna-pack refused the built-in pack: $(cat "$work/pack.log")"
    status=1
elif ! diff -r "$work/builtin-out/web" "$web" >"$work/diff.txt"; then
    echo "FAIL: the built-in pack's page through orna-pack differs from the build's: $(head -5 "$work/diff.txt")"
    status=1
else
    echo "web page: the built-in pack's page through orna-pack is the build's, byte for byte"
fi
corpus_module=$(ls "$root"/../shared/corpus/xm/*.xm 2>/dev/null | head -1)
if [ -z "$corpus_module" ]; then
    echo "web page: no corpus modules in ../shared/corpus/xm; the test's pack plays the tune instead"
    corpus_module=$root/assets/tune.xm
fi
"$root/tests/make_test_pack.sh" "$work/pack" "$corpus_module"
if ! "$install/bin/orna-pack" build "$work/pack" -o "$work/pack-out" >"$work/pack.log" 2>&1; then
    echo "FAIL: orna-pack refused the test's pack: $(cat "$work/pack.log")"
    status=1
else
    page_dir=$work/pack-out/web pixels=$work/pack-out/orna-viewer module=$work/pack/module.xm
    run_tests "$root/tests/web_pack.test.js" || status=$?
fi

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$work"/*.png "$keep/" 2>/dev/null || true
fi
exit $status
