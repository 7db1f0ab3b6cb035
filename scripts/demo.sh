#!/usr/bin/env bash
# Builds the installer and the demo archive, then installs the demo into a
# fresh scratch directory that plays drive C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build >/dev/null
target=$(mktemp -d /tmp/pinstall-demo-XXXXXX)
echo "Drive C is $target"
status=0
build/pinstall --drive "C=$target" build/demo/DEMO.PLC "$@" || status=$?
echo "pinstall ended with status $status; installed files:"
find "$target" -type f | sort
