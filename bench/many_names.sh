#!/usr/bin/env bash
# Installing many small files into one directory, against pellarc extract
# of the same archive: each new name is matched against the names already
# in the directory, and that must not cost a pass over the directory per
# file.
#
# For each size (SIZES, default "4000 16000 65535" stored entries of 64
# bytes, all in one directory) it makes the product with our archive
# writer, then times `pinstall ARCHIVE /AUTO` (drive C an empty directory)
# and `pellarc extract` into an empty directory, and prints both, the ratio
# and the peak resident memory of pinstall. Targets: a ratio of at most 2
# and under 4096 KB at 65535 entries.
#
# It builds a Release configuration (BUILD_DIR, default build-bench) and
# works in a temporary directory (TMPDIR). Commands run on a
# pseudo-terminal, as at a console, several times (RUNS, default 3),
# interleaved; the best time of each counts. A command that runs longer
# than LIMIT seconds (default 600) is stopped and shown as such.
set -euo pipefail

source "$(dirname "$0")/release_build.sh"
RUNS=${RUNS:-3}
SIZES=${SIZES:-"4000 16000 65535"}
LIMIT=${LIMIT:-600}

build_release pinstall pellarc make_many_names time_command
make_work pinstall-names
PINSTALL="$BUILD_DIR/pinstall"
PELLARC="$BUILD_DIR/pellarc"
# Before every timed run, untimed: an empty destination, and the files of
# earlier runs written out.
PREPARE="rm -rf '$WORK/dest' && mkdir '$WORK/dest' && sync"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Field $2 (wall), $3 (CPU) or $4 (peak KB) of a time_command line.
field() { awk -v label="$1" -v column="$2" '$1 == label { print $column }' "$3"; }

for size in $SIZES; do
  archive="$WORK/NAMES$size.PLC"
  "$BUILD_DIR/bench/make_many_names" "$archive" "$size"
  echo
  echo "== $size entries in one directory"
  # timeout exits with 124 when it stopped the command.
  "$BUILD_DIR/bench/time_command" "$RUNS" "$PREPARE" \
    extract "timeout --foreground $LIMIT '$PELLARC' extract -d '$WORK/dest' '$archive' >/dev/null; echo \$? >'$WORK/extract.status'" \
    pinstall "cd '$WORK/dest' && timeout --foreground $LIMIT '$PINSTALL' '$archive' /AUTO; echo \$? >'$WORK/pinstall.status'" \
    >"$WORK/times.txt"
  installed=$(find "$WORK/dest" -type f | wc -l)  # pinstall ran last
  [ "$installed" = "$size" ] || echo "   pinstall installed $installed files, not $size"
  for label in extract pinstall; do
    if [ "$(cat "$WORK/$label.status")" = 124 ]; then
      echo "   $label  stopped after $LIMIT s"
      continue
    fi
    echo "   $label  wall $(field "$label" 2 "$WORK/times.txt") s, CPU $(field "$label" 3 "$WORK/times.txt") s," \
      "peak $(field "$label" 4 "$WORK/times.txt") KB"
  done
  if [ "$(cat "$WORK/pinstall.status")" != 124 ] && [ "$(cat "$WORK/extract.status")" != 124 ]; then
    echo "   ratio     wall $(ratio "$(field pinstall 2 "$WORK/times.txt")" "$(field extract 2 "$WORK/times.txt")")," \
      "CPU $(ratio "$(field pinstall 3 "$WORK/times.txt")" "$(field extract 3 "$WORK/times.txt")")" \
      "(target: at most 2; pinstall peak under 4096 KB)"
  fi
  rm -f "$archive"
done
