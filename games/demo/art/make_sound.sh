#!/usr/bin/env bash
# Makes the demo game's sounds with sox and espeak-ng: music in two parts (an intro,
# bgm_a.ogg, that runs straight into its loop, bgm_b.ogg), a click effect and the
# voiced lines. Usage: make_sound.sh OUT_DIR
set -euo pipefail
OUT=$1
mkdir -p "$OUT"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One plucked note: NAME NOTE SECONDS. Stereo 44100 Hz so both parts join.
note() {
  sox -q -n -r 44100 -c 2 -b 16 "$tmp/$1.wav" synth "$3" pluck "$2" fade 0 "$3" 0.05 vol 0.6
}
# A bar: the notes of the arpeggio, each a quarter of a second.
bar() {
  local name=$1; shift
  local parts=()
  local i=0
  for n in "$@"; do
    note "$name-$i" "$n" 0.25
    parts+=("$tmp/$name-$i.wav")
    i=$((i + 1))
  done
  sox -q "${parts[@]}" "$tmp/$name.wav"
}

bar intro1 C3 G3 C4 E4 G4 C5 G4 E4
bar intro2 G2 D3 G3 B3 D4 G4 D4 B3
bar loop1 A2 E3 A3 C4 E4 A4 E4 C4
bar loop2 F2 C3 F3 A3 C4 F4 C4 A3
bar loop3 C3 G3 C4 E4 G4 C5 G4 E4
bar loop4 G2 D3 G3 B3 D4 G4 D4 B3
sox -q "$tmp/intro1.wav" "$tmp/intro2.wav" -C 4 "$OUT/bgm_a.ogg"
sox -q "$tmp/loop1.wav" "$tmp/loop2.wav" "$tmp/loop3.wav" "$tmp/loop4.wav" -C 4 "$OUT/bgm_b.ogg"

# The click: a short bright tone that dies away.
sox -q -n -r 44100 -c 1 -b 16 "$OUT/click.wav" synth 0.08 sine 1400 fade 0 0.08 0.07 vol 0.5

# The voiced lines (espeak-ng writes 22050 Hz mono WAVE files).
espeak-ng -v en -s 150 -w "$OUT/voice_welcome.wav" "Welcome. Point at start, then click it."
espeak-ng -v en -s 150 -w "$OUT/voice_goodbye.wav" "Goodbye."
