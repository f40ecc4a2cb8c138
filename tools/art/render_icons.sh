#!/usr/bin/env bash
# Renders the launcher icon dist/linux/icon.svg into the PNG sizes that desktops look up
# (dist/linux/icons/NxN.png); the outputs are committed like the other art.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
src="$root/dist/linux/icon.svg"
out="$root/dist/linux/icons"
mkdir -p "$out"
for n in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$n" -h "$n" "$src" -o "$out/$n.tmp.png"
  # no time stamps, so that a re-render reproduces the committed bytes
  convert "$out/$n.tmp.png" -strip -define png:exclude-chunks=date,time "$out/${n}x$n.png"
  rm -f "$out/$n.tmp.png"
  echo "rendered dist/linux/icons/${n}x$n.png"
done
