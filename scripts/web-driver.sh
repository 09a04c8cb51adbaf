#!/usr/bin/env bash
# Installs the browser drivers the web page's tests and benchmark use into
# DIR, when DIR does not hold exactly them yet: the packages and versions
# pinned in scripts/web-driver/package-lock.json (playwright-core for
# Chromium, puppeteer-core for Firefox). Both drive the machine's browsers;
# nothing downloads a browser (install scripts are not run).
#   scripts/web-driver.sh DIR
set -euo pipefail
pinned=$(cd "$(dirname "$0")/web-driver" && pwd)
dir=$1
mkdir -p "$dir"
if ! cmp -s "$pinned/package-lock.json" "$dir/package-lock.json" || [ ! -d "$dir/node_modules" ]; then
    cp "$pinned/package.json" "$pinned/package-lock.json" "$dir/"
    npm ci --no-audit --no-fund --ignore-scripts --silent --prefix "$dir" >/dev/null 2>&1 ||
        npm ci --no-audit --no-fund --ignore-scripts --prefix "$dir"
fi
