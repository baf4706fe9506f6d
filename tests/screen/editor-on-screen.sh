#!/usr/bin/env bash
# The Windows editor on screen: runs the program that opens the bundle's
# editor at PERCENT (through EMULATOR, Wine in a prefix of the test's own) on
# an X server of its own, grabs the screen when the editor has painted, and
# holds the grab against the Linux editor's snapshot at the same size drawn
# by SNAPSHOT (the Linux build's kestrow-snapshot).
#
#   editor-on-screen.sh PERCENT SCRATCH SNAPSHOT [EMULATOR...] PROGRAM
#
# Text differs: the Windows build draws it through GDI with Wine's fonts, the
# Linux build through FreeType; elsewhere the same software renderer paints
# the same images. So pixels may differ by more than FUZZ (of the full scale,
# in any channel) in at most MAX_DIFFERING of the editor's area, about three
# times the text's share measured (0.10 to 0.38 %); and averaged over blocks
# of BLOCK x BLOCK pixels, where a glyph's difference fades (at most 4 % was
# measured) but a missing, moved or changed part of the panel stays (the
# other graph view: 51 %; needles moved by a second of audio: 20 %), no block
# may differ by more than BLOCK_LIMIT.
set -euo pipefail

fuzz=12%
max_differing=0.01
block=16
block_limit=0.08

percent=$1 scratch=$2 snapshot=$3
shift 3

for tool in xvfb-run import identify compare convert; do
    command -v "$tool" > /dev/null || { echo "missing $tool (tools/build-windows.sh installs it)" >&2; exit 1; }
done
if [ ! -x "$snapshot" ]; then
    echo "skipped: no Linux snapshot program to draw the reference (a finished Linux build given as KESTROW_LINUX_BUILD, as tools/build-windows.sh does)"
    exit 77
fi

# An X server of its own, with room for the editor at 200 %.
if [ -z "${KESTROW_SCREEN:-}" ]; then
    exec env KESTROW_SCREEN=1 xvfb-run -a -s "-screen 0 1920x1700x24" bash "$0" "$percent" "$scratch" "$snapshot" "$@"
fi

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

"$snapshot" reference.png "$percent" > /dev/null
size=$(identify -format '%wx%h' reference.png)
pixels=$(identify -format '%[fx:w*h]' reference.png)

"$@" "$percent" ready grabbed > editor.log 2>&1 &
editor=$!
for _ in $(seq 1200); do
    [ -f ready ] || ! kill -0 "$editor" 2> /dev/null && break
    sleep 0.1
done
if [ ! -f ready ]; then
    cat editor.log
    echo "the editor did not come on screen" >&2
    exit 1
fi
# The editor's window is at the top left corner; the program has checked its
# size (within a pixel of the snapshot's).
import -window root -crop "$size+0+0" +repage grab.png
touch grabbed
status=0
wait "$editor" || status=$?
cat editor.log
[ "$status" -eq 0 ] || { echo "the editor program failed ($status)" >&2; exit 1; }

differing=$(compare -metric AE -fuzz "$fuzz" grab.png reference.png differing.png 2>&1 || true)
share=$(awk -v d="$differing" -v p="$pixels" 'BEGIN { printf "%.4f", d / p }')
worst_block=$(convert grab.png reference.png -compose difference -composite -colorspace gray \
    -scale "$((100 / block))%" -format '%[fx:maxima]' info:)
echo "at $percent %: $size, $differing pixels ($share of the area) beyond $fuzz, worst ${block}-pixel block $worst_block"
awk -v s="$share" -v m="$max_differing" 'BEGIN { exit ! (s <= m) }' || { echo "more than $max_differing of the editor differs" >&2; exit 1; }
awk -v b="$worst_block" -v l="$block_limit" 'BEGIN { exit ! (b <= l) }' || { echo "a block differs by more than $block_limit" >&2; exit 1; }
