#!/bin/sh
# Prints how long each narration MP3 really is when decoded gaplessly (with mpg123,
# the decoder behind the app's mixer), with the encoder delay and padding that the
# LAME tag records, and compares it with the "=" length of its script.
# Usage: tools/voice/check_lengths.sh [FILE.mp3...]   (default: every voice MP3 in assets/)
# Exits non-zero if a file is off its script's length by one MP3 frame (1152 samples) or more.
set -eu
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
    set --
    for s in tools/voice/scripts/*.txt; do
        [ -e "$s" ] || continue
        n=$(basename "$s" .txt)
        [ -f "assets/$n.mp3" ] && set -- "$@" "assets/$n.mp3"
    done
    [ -f assets/click01.mp3 ] && set -- "$@" assets/click01.mp3
fi

status=0
printf '%-28s %10s %11s %7s %7s  %s\n' file samples ms delay padding check
for f in "$@"; do
    n=$(basename "$f" .mp3)
    mpg123 -q -w "$work/d.wav" "$f"
    samples=$(soxi -s "$work/d.wav")
    rate=$(soxi -r "$work/d.wav")
    ms=$(awk -v s="$samples" -v r="$rate" 'BEGIN { printf "%.1f", s * 1000 / r }')
    # LAME tag: "LAME" then 17 bytes, then 12 bits of delay and 12 bits of padding.
    tag=$(python3 - "$f" <<'EOF'
import sys
d = open(sys.argv[1], "rb").read(4096)
i = d.find(b"LAME")
if i < 0 or (d.find(b"Info") < 0 and d.find(b"Xing") < 0):
    print("- -")
else:
    b = d[i + 21:i + 24]
    print((b[0] << 4) | (b[1] >> 4), ((b[1] & 15) << 8) | b[2])
EOF
)
    check=""
    script="tools/voice/scripts/$n.txt"
    want=$( [ -f "$script" ] && sed -n 's/^[[:space:]]*=[[:space:]]*\([0-9][0-9]*\)[[:space:]]*$/\1/p' "$script" | head -n 1 || true)
    if [ "$tag" = "- -" ]; then
        check="NO GAPLESS TAG"
        status=1
    fi
    if [ -n "$want" ]; then
        diff=$(awk -v s="$samples" -v r="$rate" -v w="$want" 'BEGIN { printf "%d", s - int(w * r / 1000 + 0.5) }')
        if [ "${diff#-}" -lt 1152 ]; then
            check="$check ok: =$want ms, off by $diff samples"
        else
            check="$check WRONG: =$want ms, off by $diff samples"
            status=1
        fi
    fi
    printf '%-28s %10s %11s %7s %7s  %s\n' "$f" "$samples" "$ms" "${tag% *}" "${tag#* }" "$check"
done
exit $status
