#!/usr/bin/env bash
# Installs the browser driver the web page's tests and benchmark use,
# playwright-core at the version pinned here (one npm package without
# dependencies; it drives the machine's Chromium), into DIR when DIR does not
# hold that version yet.
#   scripts/web-driver.sh DIR
set -euo pipefail
VERSION=1.66.0
dir=$1
have=$(node -p "try { require('$dir/node_modules/playwright-core/package.json').version } catch (e) { '' }")
if [ "$have" != "$VERSION" ]; then
    npm install --no-audit --no-fund --silent --prefix "$dir" "playwright-core@$VERSION" >/dev/null
fi
