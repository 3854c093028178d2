#!/usr/bin/env bash
# The pictures of test_image_engine, drawn with ImageMagick into OUT-DIR.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
for format in png bmp jpg gif; do convert -size 8x4 xc:'#336699' "still.$format"; done
convert -size 4x2 xc:'rgba(255,0,0,0.5)' PNG32:half-alpha.png
# Frame by frame: red whole, kept; green on the right half, cleared to the
# background after it; blue on the left half, the canvas before it restored
# after it; a yellow corner of no delay. Three plays.
convert -dispose none -delay 10 -size 40x20 xc:'#FF0000' \
  -dispose background -delay 20 \( -size 20x20 xc:'#00FF00' -repage 40x20+20+0 \) \
  -dispose previous \( -size 20x20 xc:'#0000FF' -repage 40x20+0+0 \) \
  -dispose none -delay 0 \( -size 2x2 xc:'#FFFF00' -repage 40x20+38+18 \) \
  -loop 3 disposal.gif
convert -delay 3 -size 12x6 xc:'#FF0000' xc:'#0000FF' -loop 2 twice.gif
convert -delay 3 -size 12x6 xc:'#FF0000' xc:'#0000FF' -loop 0 for-ever.gif
convert -size 40x20 xc:'#C81E50' PNG24:whole.png
head -c 60 whole.png > damaged.png
rm whole.png
echo "these words are no picture" > not-a-picture.png
