#!/usr/bin/env bash
# Renders every SVG source under tools/art/src into assets/ under the same relative path,
# the output name being the source name without ".svg" (logo04.png.svg -> assets/logo04.png,
# image01.jpg.svg -> assets/image01.jpg). Parametric sources are generated first by the
# tools/art/gen_*.py scripts. Pixel size comes from the SVG's own width and height.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for g in "$here"/gen_*.py; do
  [ -e "$g" ] || continue
  python3 "$g"
done
cd "$here/src"
find . -name '*.svg' | sort | while read -r svg; do
  out="$root/assets/${svg#./}"
  out="${out%.svg}"
  mkdir -p "$(dirname "$out")"
  case "$out" in
    *.jpg)
      tmp=$(mktemp --suffix=.png)
      rsvg-convert "$svg" -o "$tmp"
      convert "$tmp" -background white -flatten -strip -quality 88 "$out"
      rm -f "$tmp" ;;
    *.png)
      rsvg-convert "$svg" -o "$out.tmp.png"
      # strip time stamps so that re-rendering reproduces the committed bytes
      convert "$out.tmp.png" -strip -define png:exclude-chunks=date,time "$out"
      rm -f "$out.tmp.png" ;;
    *) echo "render.sh: no output type for $svg" >&2; exit 1 ;;
  esac
  echo "rendered ${out#$root/}"
done
