#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a fixed time, one after the
# other. Fails when a target finds a crash, a hang, a leak or a broken check.
#
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 60; the targets default to all five
# (reader, decoder, install, pellarc, fat). BUILD_DIR (default build-fuzz)
# holds the build, the seeds made by our own archive writer (and disk
# images made by mkfs.fat and mcopy), the growing corpora,
# and the inputs and sanitizer reports of any crash (BUILD_DIR/fuzz/artifacts).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(reader decoder install pellarc fat)

bash scripts/install-deps.sh
build=${BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DPINSTALL_FUZZ=ON -DPINSTALL_TESTS=OFF -DPINSTALL_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# The build's output is shown only when it fails.
if ! ninja -C "$build" fuzz_archive_reader fuzz_lzhuf_decoder fuzz_install fuzz_pellarc fuzz_fat_volume \
  make_fuzz_seeds >"$build/build.log" 2>&1; then
  grep -E 'error|FAILED' -A3 "$build/build.log" | head -40 >&2
  echo "the fuzz targets do not build (all of it: $build/build.log)" >&2
  exit 1
fi

out=$(cd "$build/fuzz" && pwd)
"$out/make_fuzz_seeds" "$out/seeds"
bash fuzz/make_fat_seeds.sh "$out/seeds/fat"
mkdir -p "$out/artifacts"

declare -A program=([reader]=fuzz_archive_reader [decoder]=fuzz_lzhuf_decoder [install]=fuzz_install
                   [pellarc]=fuzz_pellarc [fat]=fuzz_fat_volume)
declare -A max_len=([reader]=8192 [decoder]=4096 [install]=16384 [pellarc]=8192 [fat]=32768)

failed=()
for target in "${targets[@]}"; do
  [[ -n "${program[$target]:-}" ]] || { echo "unknown target: $target" >&2; exit 2; }
  corpus="$out/corpus/$target"
  log="$out/artifacts/$target.log"
  mkdir -p "$corpus"
  rm -f "$out/artifacts/$target"-*san.*
  echo "fuzzing $target for ${seconds}s"
  status=0
  # The pellarc target silences the tool's own output: sanitizer reports
  # go to log files beside the crash inputs.
  (cd "$out/artifacts" &&
   ASAN_OPTIONS="log_path=$out/artifacts/$target-asan" UBSAN_OPTIONS="log_path=$out/artifacts/$target-ubsan" \
   "$out/${program[$target]}" "$corpus" "$out/seeds/$target" \
     -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
     -artifact_prefix="$out/artifacts/$target-" -print_final_stats=1) >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  echo "  $target: ${runs:-?} executions, ${coverage:-no coverage line}, exit $status"
  if ((status != 0)); then
    failed+=("$target")
    cat "$out/artifacts/$target"-*san.* 2>/dev/null | head -40 || true
    grep -E 'ERROR|SUMMARY|fuzz check failed|Test unit written' "$log" | head -20 || true
    echo "  full log: $log"
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no faults"
