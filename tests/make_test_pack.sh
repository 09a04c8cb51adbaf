#!/usr/bin/env bash
# Makes the tests' own art pack in DIR: three pictures of different heights
# (300 rows, shorter than the pane, as PNG; 1230 rows as PNG; 700 rows as a
# BMP), a skin of its own shape (a frame around the pane with a disc below
# it), the title "Pack Check" and MODULE as its module.
#   tests/make_test_pack.sh DIR MODULE
set -euo pipefail
dir=$1
mkdir -p "$dir"
convert -size 640x300 gradient:red-blue "$dir/01-short.png"
convert -size 640x1230 -seed 7 plasma:fractal "$dir/02-tall.png"
convert -size 640x700 -seed 9 plasma:fractal BMP3:"$dir/03-middle.bmp"
convert -size 720x700 xc:none -fill orange -draw "rectangle 0,0 719,599" -fill purple \
    -draw "circle 360,620 360,690" "$dir/skin.png"
printf 'Pack Check\n' >"$dir/title.txt"
cp "$2" "$dir/module.xm"
chmod u+w "$dir"/*
