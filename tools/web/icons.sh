#!/usr/bin/env bash
# The web app's icons from the splash emblem (assets/logo04.png): its disc on the base colour,
# inside the safe circle of a maskable icon. The outputs in web/icons/ are committed.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p web/icons
for n in 192 512; do
  disc=$((n * 62 / 100))
  convert -size "${n}x${n}" xc:'#405763' \
    \( assets/logo04.png -crop 400x400+150+92 +repage \
       \( -size 400x400 xc:none -fill white -draw "circle 200,200 200,1" \) -compose DstIn -composite \
       -resize "${disc}x${disc}" \) -compose Over \
    -gravity center -composite -strip "web/icons/icon-$n.png"
done
