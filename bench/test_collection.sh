#!/usr/bin/env bash
# `pellarc test` over a collection: its peak resident memory for one
# archive and for many (it must stay flat, under 8192 KB, whatever their
# number), and its speed on the 64 MB compressed product against the
# installer installing the same archive (it must decode as fast).
#
# It builds a Release configuration (BUILD_DIR, default build-bench), makes
# the product with our archive writer in a temporary directory (TMPDIR),
# and names it COPIES times (default 20, hard links) for the collection.
# Commands run on a pseudo-terminal several times (RUNS, default 3),
# interleaved; the best time of each counts.
set -euo pipefail

source "$(dirname "$0")/release_build.sh"
RUNS=${RUNS:-3}
COPIES=${COPIES:-20}

build_release pinstall pellarc make_bench_archives time_command
make_work pellarc-collection
PELLARC="$BUILD_DIR/pellarc"
PREPARE="rm -rf '$WORK/dest' && mkdir '$WORK/dest' && sync"

echo "== Making the product in $WORK"
"$BUILD_DIR/bench/make_bench_archives" "$WORK"
mkdir "$WORK/many"
for i in $(seq "$COPIES"); do ln "$WORK/PACKED.PLC" "$WORK/many/GAME$i.PLC"; done

field() { awk -v label="$1" -v column="$2" '$1 == label { print $column }' "$3"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

"$BUILD_DIR/bench/time_command" "$RUNS" "$PREPARE" \
  install "cd '$WORK/dest' && exec '$BUILD_DIR/pinstall' '$WORK/PACKED.PLC' /AUTO" \
  test "exec '$PELLARC' test '$WORK/PACKED.PLC'" >"$WORK/speed.txt"
"$BUILD_DIR/bench/time_command" 1 "true" \
  one "exec '$PELLARC' test '$WORK/many/GAME1.PLC'" \
  many "exec '$PELLARC' test -q '$WORK'/many/*.PLC" \
  json "exec '$PELLARC' test --json '$WORK'/many/*.PLC >/dev/null" >"$WORK/memory.txt"

echo
echo "== Speed on the compressed product (64 MB unpacked)"
echo "   pinstall /AUTO  wall $(field install 2 "$WORK/speed.txt") s, CPU $(field install 3 "$WORK/speed.txt") s"
echo "   pellarc test    wall $(field test 2 "$WORK/speed.txt") s, CPU $(field test 3 "$WORK/speed.txt") s"
echo "   ratio test / install: CPU $(ratio "$(field test 3 "$WORK/speed.txt")" "$(field install 3 "$WORK/speed.txt")")" \
  "(target: at most 1; the installer also writes the files)"
echo
echo "== Peak resident memory of pellarc test"
echo "   1 archive           $(field one 4 "$WORK/memory.txt") KB"
echo "   $COPIES archives         $(field many 4 "$WORK/memory.txt") KB"
echo "   $COPIES archives, JSON   $(field json 4 "$WORK/memory.txt") KB  (target: under 8192 KB, flat)"
