#!/usr/bin/env bash
# The installation speed and memory figures, measured in one run:
#
#   1. the decoder against the baseline decoder, same packed corpus, same run
#   2. installing a product of stored entries (200 MB) against cp of its files
#   3. installing a product of compressed entries (64 MB) against the
#      decoder's own time for the same entries
#   4. the peak resident memory of pinstall, and of pellarc test and extract
#   5. the decoder against the baseline decoder on executables: shared
#      libraries of this machine (/usr/lib), packed by pellarc
#   6. installing from a set of 2.88M diskette images against the same
#      volumes as plain files, and the peak resident memory of that run
#   7. pellarc's LZHUF packings (--fast, default, --best) against an
#      encoder in the 1988 program's manner: sizes and speed
#   8. whole installations against a standalone decoder in the classic
#      1988 manner (bench/tools/lzhuf1988_decode), on the same packed
#      bytes: a product of shared libraries, and one half text (this
#      machine's C headers), half libraries
#
# It builds a Release configuration (BUILD_DIR, default build-bench), makes
# the products with our archive writer in a temporary directory (TMPDIR),
# and prints every figure and ratio. Whole commands run on a pseudo-terminal,
# as at a console, and are timed several times (RUNS, default 5),
# interleaved; the best time of each counts. CPU time (user + system) is
# given beside wall time: on a machine busy with other work it is the
# steadier of the two.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
RUNS=${RUNS:-5}

echo "== Building (Release) in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPINSTALL_BENCH=ON -DPINSTALL_TESTS=OFF >/dev/null
targets="pinstall pinstall_bench make_bench_archives decode_packed time_command"
if ninja -C "$BUILD_DIR" -t targets all 2>/dev/null | grep -q '^pellarc:'; then targets="$targets pellarc"; fi
ninja -C "$BUILD_DIR" $targets >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pinstall-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
BENCH="$BUILD_DIR/bench"
PINSTALL="$BUILD_DIR/pinstall"
# Before every timed run, untimed: an empty destination, and the files of
# earlier runs written out, so that no run pays for another's writing back.
PREPARE="rm -rf '$WORK/dest' && mkdir '$WORK/dest' && sync"

echo "== Making the products in $WORK"
"$BENCH/make_bench_archives" "$WORK"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# The machine's own shared libraries (64 KB to 4 MB each, in name order)
# copied into directory $1 as LIB1$3, LIB2$3, ... until $2 bytes are there:
# code that hardly compresses, with deep codes; the same ones on every
# call. Leaves the number copied in `count` and their bytes in `total`.
copy_libraries() {
  local library size
  count=0 total=0
  while IFS= read -r library; do
    size=$(stat -c %s "$library")
    ((size >= 65536 && size <= 4194304)) || continue
    count=$((count + 1)) total=$((total + size))
    cp "$library" "$1/LIB$count${3:-}"
    ((total < $2)) || break
  done < <(find /usr/lib -name '*.so*' -type f 2>/dev/null | LC_ALL=C sort)
}
# Field $2 (wall) or $3 (CPU) of a time_command line.
field() { awk -v label="$1" -v column="$2" '$1 == label { print $column }' "$3"; }

echo
echo "== 1. Decoder against the baseline (4 MB mixed corpus, best of interleaved repetitions)"
"$BENCH/pinstall_bench" --benchmark_filter='^BM_DecodeCorpus(Baseline)?$' --benchmark_repetitions="$RUNS" \
  --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null >"$WORK/decoder.csv"
best_cpu() { awk -F, -v name="\"$1\"" '$1 == name { if (best == "" || $4 < best) best = $4 } END { print best }' "$WORK/decoder.csv"; }
fast=$(best_cpu BM_DecodeCorpus)
base=$(best_cpu BM_DecodeCorpusBaseline)
mb=$(awk 'BEGIN { printf "%.1f", 4 * 1048576 / 1e6 }')
echo "   decoder   $fast ms CPU ($(awk -v t="$fast" -v m="$mb" 'BEGIN { printf "%.0f", m / t * 1000 }') MB/s)"
echo "   baseline  $base ms CPU ($(awk -v t="$base" -v m="$mb" 'BEGIN { printf "%.0f", m / t * 1000 }') MB/s)"
echo "   speed-up  $(ratio "$base" "$fast")  (target: at least 3)"
# The 64 MB product's entries: the decoder, the baseline and (for 3.) the
# whole installation take turns, so that a machine whose speed drifts over
# the minutes weighs on all of them alike; the best of each counts.
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
packed_cpu="" packed_wall="" baseline_cpu="" install_wall="" install_cpu="" packed_rss=0
for _ in $(seq "$RUNS"); do
  sync
  read -r _ cpu _ wall _ packed_bytes < <("$BENCH/decode_packed" "$WORK/PACKED.PLC" 2)
  packed_cpu=$(least "$cpu" "$packed_cpu") packed_wall=$(least "$wall" "$packed_wall")
  read -r _ cpu _ _ _ _ < <("$BENCH/decode_packed" "$WORK/PACKED.PLC" 2 --baseline)
  baseline_cpu=$(least "$cpu" "$baseline_cpu")
  "$BENCH/time_command" 1 "$PREPARE" \
    pinstall "cd '$WORK/dest' && exec '$PINSTALL' '$WORK/PACKED.PLC' /AUTO" >"$WORK/packed.txt"
  install_wall=$(least "$(field pinstall 2 "$WORK/packed.txt")" "$install_wall")
  install_cpu=$(least "$(field pinstall 3 "$WORK/packed.txt")" "$install_cpu")
  packed_rss=$(awk -v a="$(field pinstall 4 "$WORK/packed.txt")" -v b="$packed_rss" 'BEGIN { print (a > b) ? a : b }')
done
echo "   on the 64 MB product's entries: decoder $packed_cpu s, baseline $baseline_cpu s CPU, speed-up $(ratio "$baseline_cpu" "$packed_cpu")"

echo
echo "== 2. Stored product (200 MB in 4 files) against cp of the same files"
"$BENCH/time_command" "$RUNS" "$PREPARE" \
  cp "cp '$WORK'/files/* '$WORK/dest/'" \
  pinstall "cd '$WORK/dest' && exec '$PINSTALL' '$WORK/STORED.PLC' /AUTO" >"$WORK/stored.txt"
echo "   cp        wall $(field cp 2 "$WORK/stored.txt") s, CPU $(field cp 3 "$WORK/stored.txt") s"
echo "   pinstall  wall $(field pinstall 2 "$WORK/stored.txt") s, CPU $(field pinstall 3 "$WORK/stored.txt") s"
echo "   ratio     wall $(ratio "$(field pinstall 2 "$WORK/stored.txt")" "$(field cp 2 "$WORK/stored.txt")")," \
  "CPU $(ratio "$(field pinstall 3 "$WORK/stored.txt")" "$(field cp 3 "$WORK/stored.txt")")  (target: at most 1.1)"

echo
echo "== 3. Compressed product ($((packed_bytes / 1048576)) MB unpacked) against the decoder's own time"
echo "   decoder   wall $packed_wall s, CPU $packed_cpu s"
echo "   pinstall  wall $install_wall s, CPU $install_cpu s  (measured in turn with the decoder, under 1.)"
echo "   ratio     wall $(ratio "$install_wall" "$packed_wall"), CPU $(ratio "$install_cpu" "$packed_cpu")  (target: at most 1.15)"

echo
echo "== 4. Peak resident memory"
stored_rss=$(field pinstall 4 "$WORK/stored.txt")
echo "   pinstall  stored product $stored_rss KB, compressed product $packed_rss KB  (target: under 4096 KB)"
if [ -x "$BUILD_DIR/pellarc" ]; then
  "$BENCH/time_command" 1 "$PREPARE" \
    test "exec '$BUILD_DIR/pellarc' test '$WORK/PACKED.PLC'" \
    extract "exec '$BUILD_DIR/pellarc' extract -d '$WORK/dest' '$WORK/PACKED.PLC'" >"$WORK/pellarc.txt"
  echo "   pellarc   test $(field test 4 "$WORK/pellarc.txt") KB, extract $(field extract 4 "$WORK/pellarc.txt") KB" \
    "(compressed product; target: under 8192 KB)"
else
  echo "   pellarc   not built in this tree"
fi

echo
echo "== 5. Decoder against the baseline on executables (shared libraries from /usr/lib)"
if [ -x "$BUILD_DIR/pellarc" ]; then
  # 16 MB of the machine's libraries, in 8.3 names for the archive.
  mkdir "$WORK/libs"
  copy_libraries "$WORK/libs" 16777216 .BIN
  "$BUILD_DIR/pellarc" create -m lzhuf -o "$WORK/LIBS.PLC" "$WORK/libs" >/dev/null
  libs_cpu="" libs_baseline_cpu=""
  for _ in $(seq "$RUNS"); do
    read -r _ cpu _ _ _ _ < <("$BENCH/decode_packed" "$WORK/LIBS.PLC" 2)
    libs_cpu=$(least "$cpu" "$libs_cpu")
    read -r _ cpu _ _ _ _ < <("$BENCH/decode_packed" "$WORK/LIBS.PLC" 2 --baseline)
    libs_baseline_cpu=$(least "$cpu" "$libs_baseline_cpu")
  done
  echo "   $count libraries, $total bytes, packed to $(stat -c %s "$WORK/LIBS.PLC") bytes"
  echo "   decoder $libs_cpu s, baseline $libs_baseline_cpu s CPU, speed-up $(ratio "$libs_baseline_cpu" "$libs_cpu")"
else
  echo "   pellarc   not built in this tree"
fi

echo
echo "== 6. Installing from 2.88M diskette images against the same volumes as plain files"
if [ -x "$BUILD_DIR/pellarc" ] && PATH="$PATH:/usr/sbin:/sbin" command -v mkfs.fat >/dev/null &&
  command -v mcopy >/dev/null; then
  # About 27 MB in six files, stored (no decoding to hide the reading),
  # cut into volumes that fill a 2.88M diskette (2863 clusters of 1 KiB),
  # each volume on a diskette image of its own, made by mkfs.fat and mcopy.
  mkdir -p "$WORK/diskettes/input" "$WORK/diskettes/files"
  for n in 1 2 3 4 5 6; do head -c 4500000 /dev/urandom >"$WORK/diskettes/input/PART$n.DAT"; done
  "$BUILD_DIR/pellarc" create -m stored -s 2931712 -o "$WORK/diskettes/files/INSTALL.PLC" \
    "$WORK/diskettes/input" >/dev/null
  image_options=""
  number=0
  for volume in "$WORK"/diskettes/files/INSTALL.*; do
    number=$((number + 1))
    image="$WORK/diskettes/DISK$number.IMG"
    PATH="$PATH:/usr/sbin:/sbin" mkfs.fat -C -F 12 -f 2 -s 2 -r 240 -M 0xF0 -g 2/36 "$image" 2880 >/dev/null
    MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$volume" ::/
    # mcopy writes a cluster at a time, which leaves the image in the page
    # cache in small pages that are slower to read than the large ones of a
    # file written in large blocks (the volumes, or a downloaded image):
    # written once more in large blocks, both kinds of file start alike.
    cp "$image" "$image.copy" && mv "$image.copy" "$image"
    image_options="$image_options --drive A='$image'"
  done
  "$BENCH/time_command" "$RUNS" "$PREPARE" \
    files "cd '$WORK/dest' && exec '$PINSTALL' '$WORK/diskettes/files/INSTALL.PLC' /AUTO" \
    images "cd '$WORK/dest' && exec '$PINSTALL' $image_options A:INSTALL.PLC /AUTO" >"$WORK/diskettes.txt"
  echo "   $number volumes of $(du -sb "$WORK/diskettes/input" | cut -f1) bytes stored, one per 2.88M image"
  echo "   files     wall $(field files 2 "$WORK/diskettes.txt") s, CPU $(field files 3 "$WORK/diskettes.txt") s"
  echo "   images    wall $(field images 2 "$WORK/diskettes.txt") s, CPU $(field images 3 "$WORK/diskettes.txt") s"
  echo "   ratio     wall $(ratio "$(field images 2 "$WORK/diskettes.txt")" "$(field files 2 "$WORK/diskettes.txt")")," \
    "CPU $(ratio "$(field images 3 "$WORK/diskettes.txt")" "$(field files 3 "$WORK/diskettes.txt")")  (target: at most 1.1)"
  echo "   peak resident memory: files $(field files 4 "$WORK/diskettes.txt") KB," \
    "images $(field images 4 "$WORK/diskettes.txt") KB  (target: under 4096 KB)"
else
  echo "   pellarc, mkfs.fat (dosfstools) or mcopy (mtools) not at hand"
fi
echo "== 7. LZHUF packing against the 1988 encoder (10 MB text, 10 MB shared libraries, each file packed alone)"
# bench/tools/lzhuf1988_encode packs as the 1988 program does; it must give
# the reference streams byte for byte before its figures count. Its CPU
# time includes its getc/putc, as the program's does; pellarc's packings
# are timed in memory, without reading or writing files.
ninja -C "$BUILD_DIR" lzhuf1988_encode encoder_levels >/dev/null
ENCODE_1988="$BENCH/lzhuf1988_encode"
# The packings differ by tenths of a percent: sizes to three places.
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
mkdir -p "$WORK/enc/corpus" "$WORK/enc/1988"
for vector in "$ROOT"/tests/data/lzhuf/*.bin; do
  "$ENCODE_1988" "$vector" "$WORK/enc/vector.lz30" >/dev/null
  if ! cmp -s "$WORK/enc/vector.lz30" "${vector%.bin}.lz30"; then
    echo "   $(basename "$vector"): the 1988 encoder differs from the reference stream"
    exit 1
  fi
done
echo "   the 1988 encoder gives the $(ls "$ROOT"/tests/data/lzhuf/*.bin | wc -l) reference streams byte for byte"
for n in $(seq 10); do "$BENCH/encoder_levels" text "$WORK/enc/corpus/TEXT$n" 1048576 "$n"; done
# 10 MB of the libraries, as under 5.
copy_libraries "$WORK/enc/corpus" 10485760
# The 1988 encoder, best of RUNS for the whole corpus.
cpu_1988=""
for _ in $(seq "$RUNS"); do
  run_cpu=0
  for file in "$WORK"/enc/corpus/*; do
    read -r _ _ _ _ _ cpu < <("$ENCODE_1988" "$file" "$WORK/enc/1988/$(basename "$file")")
    run_cpu=$(awk -v a="$run_cpu" -v b="$cpu" 'BEGIN { print a + b }')
  done
  cpu_1988=$(least "$run_cpu" "$cpu_1988")
done
"$BENCH/encoder_levels" measure "$WORK/enc/corpus" "$WORK/enc/1988" "$RUNS" >"$WORK/enc/levels.txt"
# Per group: bytes, then the 1988 encoder's packed size and each packing's
# packed size, ratio to the 1988 size and (all files) speed against it.
for group in ALL TEXT LIB; do
  read -r _ _ bytes packed_1988 _ < <(awk -v g="$group" '$1 == g && $2 == "1988"' "$WORK/enc/levels.txt")
  case $group in
    ALL)
      echo "   all $count libraries and 10 text files, $bytes bytes:" \
        "1988 encoder $packed_1988 bytes in $cpu_1988 s CPU" ;;
    TEXT) echo "   text half, $bytes bytes: 1988 encoder $packed_1988 bytes" ;;
    LIB) echo "   library half, $bytes bytes: 1988 encoder $packed_1988 bytes" ;;
  esac
  while read -r _ packing _ packed cpu; do
    line="     $(printf '%-8s' "$packing") $packed bytes, $(ratio3 "$packed" "$packed_1988") of the 1988 size"
    [ "$group" = ALL ] && line="$line, $cpu s CPU, $(ratio "$cpu_1988" "$cpu")x its speed"
    echo "$line"
  done < <(awk -v g="$group" '$1 == g && $2 != "1988"' "$WORK/enc/levels.txt")
done
echo "   (targets: --best at most 0.93 of the 1988 size; the default at least 1.5x its speed)"
echo "== 8. Whole pinstall /AUTO against the classic 1988-manner decoder, same packed bytes"
if [ -x "$BUILD_DIR/pellarc" ]; then
  ninja -C "$BUILD_DIR" split_packed lzhuf1988_decode >/dev/null
  # Products: 16 MB of shared libraries (as in 5.), and 8 MB of C headers
  # in 1 MB files beside 8 MB of those libraries.
  mkdir "$WORK/exe" "$WORK/mixed"
  copy_libraries "$WORK/exe" 16777216 .BIN
  copy_libraries "$WORK/mixed" 8388608 .BIN
  find /usr/include -name '*.h' -type f 2>/dev/null | LC_ALL=C sort | xargs cat 2>/dev/null |
    head -c 8388608 | split -b 1048576 -d -a 1 --additional-suffix=.TXT - "$WORK/mixed/TEXT" || true
  for product in exe mixed; do
    "$BUILD_DIR/pellarc" create -m lzhuf -o "$WORK/$product.PLC" "$WORK/$product" 2>/dev/null >/dev/null
    # Each entry's packed bytes as a file of its own, in the classic layout.
    mkdir "$WORK/$product.packed"
    "$BENCH/split_packed" "$WORK/$product.PLC" "$WORK/$product.packed" >/dev/null
  done
  # The installer puts the files in a directory named after the archive.
  PREPARE6="rm -rf '$WORK/dest' '$WORK/out' && mkdir '$WORK/dest' '$WORK/out' && sync"
  "$BENCH/time_command" 1 "$PREPARE6" \
    pinstall "cd '$WORK/dest' && exec '$PINSTALL' '$WORK/exe.PLC' /AUTO" >/dev/null
  "$BENCH/lzhuf1988_decode" "$WORK/out" "$WORK/exe.packed"/*
  same=yes
  for file in "$WORK/out"/*; do cmp -s "$file" "$WORK/dest/EXE/$(basename "$file")" || same=no; done
  echo "   both give the same files: $same"
  "$BENCH/time_command" "$RUNS" "$PREPARE6" \
    exe_pinstall "cd '$WORK/dest' && exec '$PINSTALL' '$WORK/exe.PLC' /AUTO" \
    exe_1988 "exec '$BENCH/lzhuf1988_decode' '$WORK/out' '$WORK/exe.packed'/*" \
    mixed_pinstall "cd '$WORK/dest' && exec '$PINSTALL' '$WORK/mixed.PLC' /AUTO" \
    mixed_1988 "exec '$BENCH/lzhuf1988_decode' '$WORK/out' '$WORK/mixed.packed'/*" >"$WORK/classic.txt"
  for product in exe mixed; do
    bytes=$(du -sb "$WORK/$product" | cut -f1)
    ours_cpu=$(field "${product}_pinstall" 3 "$WORK/classic.txt") ours_wall=$(field "${product}_pinstall" 2 "$WORK/classic.txt")
    old_cpu=$(field "${product}_1988" 3 "$WORK/classic.txt") old_wall=$(field "${product}_1988" 2 "$WORK/classic.txt")
    mbps() { awk -v b="$bytes" -v t="$1" 'BEGIN { printf "%.0f", b / t / 1e6 }'; }
    target=3.5
    [ "$product" = mixed ] && target=3
    echo "   $product: $bytes bytes, packed to $(stat -c %s "$WORK/$product.PLC")"
    echo "     pinstall  CPU $ours_cpu s ($(mbps "$ours_cpu") MB/s), wall $ours_wall s"
    echo "     1988      CPU $old_cpu s ($(mbps "$old_cpu") MB/s), wall $old_wall s"
    echo "     speed-up  CPU $(ratio "$old_cpu" "$ours_cpu"), wall $(ratio "$old_wall" "$ours_wall")  (target: at least $target)"
  done
else
  echo "   pellarc   not built in this tree"
fi
