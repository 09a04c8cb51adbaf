#!/usr/bin/env bash
# make bench, the web page: serves WEB_DIR on 127.0.0.1 and runs
# bench/web_page.js against it in headless Chromium and Firefox ESR.
# web_page.js bounds each step it asks of a browser; the whole run is bounded
# here as well (a few minutes more than it takes), so that nothing waits for
# ever.
#   bench/web_page.sh WEB_DIR DRIVER_DIR [RUNS [CPU_SECONDS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=$(realpath "$1")
driver=$(realpath -m "$2")
"$root/scripts/web-driver.sh" "$driver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=${3:-5} cpu=${4:-10}
limit=$((600 + 2 * 120 * runs + 2 * cpu))
status=0
ORNA_WEB_DIR=$web python3 "$root/scripts/serve-web.py" --port 0 --log "$work/sent.log" "$web" \
    timeout --kill-after=20 "$limit" node "$root/bench/web_page.js" "$work/sent.log" "$driver" "$runs" "$cpu" ||
    status=$?
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "web page: the benchmark did not end in $limit s and was stopped"
fi
exit "$status"
