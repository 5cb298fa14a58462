#!/usr/bin/env bash
# Adds to FUZZ_BUILD/fuzz/corpus/<target>/ seeds taken from the project's own fixtures:
# the game tests' scripts, configuration files, pictures and input files, the demo game,
# packs and precompiled scripts made by the project's tools, the binary picture seeds of
# fuzz_seeds, and the committed inputs of past findings (fuzz/regressions/<target>/).
# Every seed carries the leading bytes its target reads as choices (see each target).
#   fuzz/make_corpus.sh FUZZ_BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "$1" && pwd)
OUT=$BUILD/fuzz/corpus  # kept between runs: what the fuzzers found is added to it
mkdir -p "$OUT"
for t in fuzz/fuzz_*.cpp; do mkdir -p "$OUT/$(basename "$t" .cpp)"; done

# Text seeds: scripts, configuration files, expressions, scripted input.
python3 - "$OUT" <<'PY'
import hashlib, os, re, sys
out = sys.argv[1]
roots = ["tests/games/cases", "games/demo"]

def put(target, data, prefix=b""):
    data = prefix + data
    if len(data) > 8192:
        return
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(out, target, name), "wb") as f:
        f.write(data)

def files(names):
    for root in roots:
        for folder, _, found in os.walk(root):
            for n in sorted(found):
                if n in names or os.path.splitext(n)[1] in names:
                    yield os.path.join(folder, n)

def utf8_game(path):
    ini = os.path.join(os.path.dirname(path), "system.ini")
    return os.path.exists(ini) and b"utf-8" in open(ini, "rb").read().lower()

for path in files({".iet"}):
    text = open(path, "rb").read()
    cp = 2 if utf8_game(path) else 0
    put("fuzz_script_text", text, bytes([cp | 4]))
    put("fuzz_script_text", text, bytes([cp]))
    for m in re.finditer(rb'=\s*"\$+([^"]*)"|=\$+([^\s\]"]+)', text):
        put("fuzz_expression", m.group(1) or m.group(2), bytes([cp]))
for expr in [b"1+2*3", b"'a'+n", b"(n-1)%0", b"min/-1", b"s.length", b"a.(n-6)", b"((((n))))", b"!n&&e||1",
             b"n<<3>>1", b"'\x82\xa0'+'x'", b"-2147483648-1"]:
    put("fuzz_expression", expr, b"\x00")
for path in files({"system.ini", "tag.ini"}):
    text = open(path, "rb").read()
    put("fuzz_ini", text, bytes([2 if b"utf-8" in text.lower() else 0]))
put("fuzz_ini", b"[bg]\n0=file\n1=time\n[say]\n0=data\n", b"\x00")
put("fuzz_ini", b"\xef\xbb\xbf[WINDOWS]\nWIDTH=640\nHEIGHT=480\nCHARSET=utf-8\n", b"\x02")
for path in files({"input.txt"}):
    put("fuzz_scripted_input", open(path, "rb").read())
put("fuzz_scripted_input", b"0 key down 13\n1 click 5 6\n2 wheel up\n3 text hi there\n4 focus out\n5 shot a.png\n6 close\n")
# Persisted values after the header: a table with a string, a number and a reference to
# itself; nested tables sharing one; plain values.
put("fuzz_pluto", b"\x05\x03\x04\x01a\x02\x06\x00\x01\x03\x00\x00\x00\x00\x00\x00\xf0\x3f\x06\x00")
put("fuzz_pluto", b"\x05\x02\x04\x01x\x05\x01\x02\x01\x04\x01y\x06\x01")
for value in [b"\x00", b"\x02", b"\x04\x03a\x00b", b"\x03\x00\x00\x00\x00\x00\x00\xf8\x7f"]:
    put("fuzz_pluto", value)
PY

# Pictures of the game tests.
for f in $(find tests/games/cases -name '*.png' -size -8k); do cp "$f" "$OUT/fuzz_png/$(basename "$(dirname "$f")")-$(basename "$f")"; done
for f in $(find tests/games/cases -name '*.jpg' -size -8k); do
  { printf '\0\0\0'; cat "$f"; } > "$OUT/fuzz_jpeg/$(basename "$(dirname "$f")")-$(basename "$f")"
done
for f in $(find tests/games/cases -name '*.psd' -size -8k); do
  for m in 0 1; do { printf "\\x0$m"; cat "$f"; } > "$OUT/fuzz_psd/$m-$(basename "$f")"; done
done
# Sounds of the game tests: the first byte chooses the decoder (0 WAVE, 1 Vorbis), the
# second the size of the reads.
for f in $(find tests/games/cases -name '*.wav' -size -8k); do
  { printf '\0\x10'; cat "$f"; } > "$OUT/fuzz_sound/$(basename "$(dirname "$f")")-$(basename "$f")"
done
for f in $(find tests/games/cases -name '*.ogg' -size -8k); do
  { printf '\x01\x10'; cat "$f"; } > "$OUT/fuzz_sound/$(basename "$(dirname "$f")")-$(basename "$f")"
done
"$BUILD/fuzz/fuzz_seeds" "$OUT"

# Precompiled scripts (the target supplies the 5-byte signature itself).
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
for f in tests/games/cases/*/main.iet; do
  name=$(basename "$(dirname "$f")")
  if "$BUILD/corvane-compile" --no-tag-ini "$f" "$TMP/$name.csb" >/dev/null 2>&1; then
    [ "$(stat -c %s "$TMP/$name.csb")" -le 8192 ] && tail -c +6 "$TMP/$name.csb" > "$OUT/fuzz_script_binary/$name"
  fi
done

# Packs of every version from a small folder, a patch volume, a sub-pack, and packs
# carried by ELF and MZ executables. The first three bytes are the target's choices.
mkdir -p "$TMP/src/img" "$TMP/patch"
printf '[debugprint data=hi]\n' > "$TMP/src/main.iet"
printf 'abc' > "$TMP/src/img/a"
printf 'zz' > "$TMP/patch/a"
PACK="$BUILD/corvane-pack"
seed() { { printf "$1"; cat "$2"; } > "$OUT/fuzz_pack/$3"; }
for v in pf0 pf1 pf2; do
  "$PACK" build -f $v "$TMP/src" "$TMP/$v.pfs" >/dev/null
  seed '\x00\x00\x00' "$TMP/$v.pfs" "$v"
  seed '\x02\x00\x00' "$TMP/$v.pfs" "sub-$v"
done
# pf3 as the target writes it: plain, scrambled by the target.
{ printf '\x03\x00\x00pf3'; tail -c +4 "$TMP/pf2.pfs"; } > "$OUT/fuzz_pack/pf3"
"$PACK" volume -f pf1 "$TMP/patch" "$TMP/pf0.pfs" >/dev/null
size=$(stat -c %s "$TMP/pf0.pfs")
{ printf "\\x01\\x$(printf %02x $((size >> 8)))\\x$(printf %02x $((size & 255)))"; cat "$TMP/pf0.pfs" "$TMP/pf0.pfs.000"; } \
  > "$OUT/fuzz_pack/volume"
printf '\x7fELF' > "$TMP/elf"; head -c 60 /dev/zero >> "$TMP/elf"
{ printf 'MZ'; head -c 62 /dev/zero; } > "$TMP/mz"
"$PACK" append -f pf0 "$TMP/src" "$TMP/elf" "$TMP/elf-pack" >/dev/null && seed '\x00\x00\x00' "$TMP/elf-pack" elf
"$PACK" append -f pf2 "$TMP/src" "$TMP/mz" "$TMP/mz-pack" >/dev/null && seed '\x00\x00\x00' "$TMP/mz-pack" mz
"$PACK" append --mz-trailer -f pf1 "$TMP/src" "$TMP/mz" "$TMP/mz-trailer" >/dev/null && seed '\x00\x00\x00' "$TMP/mz-trailer" mz-trailer

# Fonts. .rft files of every magic from make_rft.py (byte 0: choices, byte 1: the size).
MAKE_RFT=tools/fonts/make_rft.py
rft() { name=$1 choice=$2 size=$3; shift 3
  python3 "$MAKE_RFT" "$TMP/$name.rft" --size "$size" "$@"
  { printf "$choice\\x$(printf %02x "$size")"; cat "$TMP/$name.rft"; } > "$OUT/fuzz_rft/$name"; }
rft rft0 '\x00' 12 --magic rft0 --codes 0x41,0x8141 --width 0x41=5
rft rft1 '\x06' 12 --magic rft1 --codes 0x41,0x8140,0x82A0 --width 0x82A0=11
rft rft2 '\x1e' 10 --magic rft2 --codes 0x41 --color 336699
rft rft3 '\x1a' 12 --magic rft3 --codes 0x41,0x82A0 --metric UNDERSCORE_POSITION=10 --metric UNDERSCORE_SIZE=1 \
  --metric STRIKEOUT_POSITION=6 --metric STRIKEOUT_SIZE=1
rft rft3-utf8 '\x03' 12 --magic rft3 --charset UTF-8 --codes 0x41,0x80 --color ff0000
# Outline fonts: installed fonts cut down to a few characters (fontTools' subsetter, when
# Debian's Python has it), led by the target's four bytes of choices.
SUBSET_PY=/usr/bin/python3
subset() { src=$1 name=$2 chars=$3 lead=$4
  [ -f "$src" ] && "$SUBSET_PY" -c 'import fontTools.subset' 2>/dev/null || return 0
  "$SUBSET_PY" -m fontTools.subset "$src" --unicodes="$chars" --output-file="$TMP/$name.ttf" --no-hinting \
    --drop-tables+=GSUB,GPOS,GDEF,DSIG,FFTM,kern,name --name-IDs= 2>/dev/null || return 0
  { printf "$lead"; cat "$TMP/$name.ttf"; } > "$OUT/fuzz_outline_font/$name"; }
subset /usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf vlgothic U+0020,U+0041,U+3042,U+FF71 '\x00\x18\x82\xa0'
subset /usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf vlgothic-utf8 U+0041,U+3042 '\x07\x10\x30\x42'
subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf dejavu U+0020,U+0041,U+0067 '\x1e\x0c\x00\x67'

# Save files: a game state, global and system data written by a game test, and the
# bare bodies of each type led by the byte that chooses it.
for f in tests/games/cases/save-*/save/*.dat; do
  [ -f "$f" ] && cp "$f" "$OUT/fuzz_save/$(basename "$(dirname "$(dirname "$f")")")-$(basename "$f")"
done
printf '\x00\x00\x00\x00\x00' > "$OUT/fuzz_save/empty-state"
printf 'BOWS\xe8\x03\x00\x00\x01\x00\x00\x00\x24\x00\x00\x00\x0c\x00\x00\x00\x00\x00\x00\x00' > "$OUT/fuzz_save/empty-record"

# The inputs of past findings.
for d in fuzz/regressions/*/; do
  [ -d "$d" ] || continue
  cp "$d"* "$OUT/$(basename "$d")/" 2>/dev/null || true
done
for d in "$OUT"/*/; do echo "corpus: $(basename "$d"): $(ls "$d" | wc -l) seeds"; done
