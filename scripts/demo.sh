#!/usr/bin/env bash
# Builds VALTO with its simulators and runs OP1 on the example data folder confined-30x30.
# The example is copied into build/demo first, so that the source tree stays clean.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
example=${1:-confined-30x30}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
rm -rf "build/demo/$example"
mkdir -p build/demo
cp -r "examples/$example" "build/demo/$example"
status=0
build/bin/valto --data "build/demo/$example" op0-op1 || status=$?
echo
echo "Data folder: build/demo/$example"
echo "Results:     build/demo/$example/SOWORK (run log Msg.\$\$\$, STIR.OUT, result folder OP1)"
exit $status
