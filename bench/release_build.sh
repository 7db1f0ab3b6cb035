# Sourced by the benchmark scripts: the Release build they time (BUILD_DIR,
# default build-bench, without tests) and a scratch directory (TMPDIR)
# removed when the script ends.
#
#   build_release TARGET...   configures and builds those targets
#   make_work NAME            sets WORK to a fresh directory NAME.XXXXXX

BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$BENCH_ROOT/build-bench}

build_release() {
  echo "== Building (Release) in $BUILD_DIR"
  cmake -S "$BENCH_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPINSTALL_BENCH=ON \
    -DPINSTALL_TESTS=OFF >/dev/null
  ninja -C "$BUILD_DIR" "$@" >/dev/null
}

make_work() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
}
