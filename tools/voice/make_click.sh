#!/bin/sh
# Makes assets/click01.mp3: a soft wooden "tock" of 50 ms for taps.
# The app plays it at volume 0.1, so the file itself sits near full scale.
# A rounded low tone carries it; a 4 ms puff of pink noise gives the tap its edge;
# a low-pass keeps it free of any sharp tick.
set -eu
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tone: a slightly falling 680 Hz with a 2 ms rise and an exponential decay
# (time constant about 10 ms), cut at 50 ms with a short fade to true silence.
sox -D -n -r 44100 -c 1 -b 16 "$work/tone.wav" \
    synth 0.1 sine 680-560 fade l 0.002 0.1 0.098 trim 0 0.05 fade t 0 0.05 0.01 gain -3
# Tap: a short burst of pink noise, fixed seed so every run gives the same file.
sox -D -R -n -r 44100 -c 1 -b 16 "$work/tap.wav" \
    synth 0.004 pinknoise fade q 0.0005 0.004 0.0035 lowpass 2500 gain -12 pad 0 0.046
sox -D -m "$work/tone.wav" "$work/tap.wav" "$work/click.wav" \
    lowpass 3000 gain -n -3
lame --silent --cbr -b 64 -m m -q 2 "$work/click.wav" assets/click01.mp3
mpg123 -q -w "$work/dec.wav" assets/click01.mp3
echo "assets/click01.mp3: $(soxi -s "$work/dec.wav") samples ($(soxi -D "$work/dec.wav") s)"
