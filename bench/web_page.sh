#!/usr/bin/env bash
# make bench, the web page: serves WEB_DIR on 127.0.0.1 and runs
# bench/web_page.js against it in headless Chromium.
#   bench/web_page.sh WEB_DIR DRIVER_DIR [RUNS [CPU_SECONDS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=$(realpath "$1")
driver=$(realpath -m "$2")
"$root/scripts/web-driver.sh" "$driver"
work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
python3 "$root/scripts/serve-web.py" --port 0 --log "$work/sent.log" "$web" >"$work/url" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.05; done
[ -s "$work/url" ] || { echo "web bench: the server did not start"; exit 1; }
node "$root/bench/web_page.js" "$(cat "$work/url")" "$work/sent.log" "$driver" "${3:-5}" "${4:-10}"
