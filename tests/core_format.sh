#!/usr/bin/env bash
# The core (song/, engine/, player/, include/orna/) stays as clang-format
# writes it (.clang-format): a changed line left unformatted fails here.
#   tests/core_format.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
command -v clang-format >/dev/null ||
    { echo "FAIL: clang-format is not installed (scripts/install-deps.sh test installs it)"; exit 1; }
files=$(ls song/*.h song/*.cpp engine/*.h engine/*.cpp player/*.h player/*.cpp player/device/*.h player/device/*.cpp \
    include/orna/*.h)
if ! clang-format --dry-run --Werror $files 2>"${TMPDIR:-/tmp}/core_format.$$"; then
    grep "warning:" "${TMPDIR:-/tmp}/core_format.$$" | cut -d: -f1,2 | head -20
    echo "FAIL: $(grep -c "warning:" "${TMPDIR:-/tmp}/core_format.$$") lines of the core are not as clang-format writes them (git clang-format)"
    rm -f "${TMPDIR:-/tmp}/core_format.$$"
    exit 1
fi
rm -f "${TMPDIR:-/tmp}/core_format.$$"
echo "the core's $(echo $files | wc -w) files are as clang-format writes them"
