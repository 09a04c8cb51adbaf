#!/usr/bin/env bash
# make bench, the web page: serves WEB_DIR on 127.0.0.1 and runs
# bench/web_page.js against it in headless Chromium and Firefox ESR.
#   bench/web_page.sh WEB_DIR DRIVER_DIR [RUNS [CPU_SECONDS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=$(realpath "$1")
driver=$(realpath -m "$2")
"$root/scripts/web-driver.sh" "$driver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ORNA_WEB_DIR=$web python3 "$root/scripts/serve-web.py" --port 0 --log "$work/sent.log" "$web" \
    node "$root/bench/web_page.js" "$work/sent.log" "$driver" "${3:-5}" "${4:-10}"
