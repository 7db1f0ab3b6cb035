#!/usr/bin/env bash
# Writes the FAT volume target's seeds: small volumes made by mkfs.fat and
# mcopy (a diskette with files, a subdirectory and a long name; a
# fragmented file; a FAT16 volume), each cut after its last used byte so
# that the fuzzer works on a few kilobytes.
#
#   fuzz/make_fat_seeds.sh DIRECTORY
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLSRC=$work/mtoolsrc PATH=$PATH:/usr/sbin:/sbin
printf 'MTOOLS_SKIP_CHECK=1\ndefault_codepage=437\n' >"$MTOOLSRC"

small_file() { head -c "$2" /dev/urandom >"$work/$1"; }

# Cuts an image to `bytes` and moves it into the seed directory.
keep() { truncate -s "$2" "$work/$1" && mv "$work/$1" "$out/$1"; }

mkfs.fat -C -F 12 -f 2 -R 1 -S 512 -s 1 -r 64 -M 254 -g 1/8 "$work/files.img" 160 >/dev/null
small_file a 700
small_file b 1800
mcopy -i "$work/files.img" "$work/a" ::/README.TXT
mmd -i "$work/files.img" ::/SUB ::/SUB/DEEP
mcopy -i "$work/files.img" "$work/b" ::/SUB/DEEP/Long\ Name.Data
mcopy -i "$work/files.img" "$work/a" ::/SUB/Caf$'\xc3\xa9'.txt
keep files.img 12288

mkfs.fat -C -F 12 -f 2 -R 1 -S 512 -s 1 -r 64 -M 254 -g 1/8 "$work/fragments.img" 160 >/dev/null
for i in 1 2 3 4; do small_file "f$i" 1000; mcopy -i "$work/fragments.img" "$work/f$i" "::/F$i.BIN"; done
mdel -i "$work/fragments.img" ::/F1.BIN ::/F3.BIN
small_file big 3000
mcopy -i "$work/fragments.img" "$work/big" ::/BIG.BIN
keep fragments.img 12288

mkfs.fat -C -F 16 -f 1 -s 1 -r 16 "$work/fat16.img" 2100 >/dev/null
mmd -i "$work/fat16.img" ::/GAMES
small_file c 1200
mcopy -i "$work/fat16.img" "$work/c" ::/GAMES/GAME.DAT
keep fat16.img 16384
