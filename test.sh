#!/usr/bin/env bash
# Sets everything up, builds with tests in build-test/ and runs them. Exits non-zero on any
# failure. CITYDRIVE_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-asan/).
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
citydrive_setup

dir=build-test
# Line tables only (-g1): a backtrace still names every function and line, and the build takes
# about a quarter of the disk that full debug information does (about 0.5 GB against 2.1 GB; each
# test program links the whole game). The code made is the same.
lean=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
extra=("${lean[@]}")
if [ "${CITYDRIVE_SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  extra+=(-DCITYDRIVE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$dir" -DCITYDRIVE_TESTS=ON -DCITYDRIVE_WERROR=ON "${extra[@]}" >/dev/null
# CITYDRIVE_JOBS caps the parallel build and test jobs (a two-core machine with other work running).
jobs="${CITYDRIVE_JOBS:-$(nproc)}"
cmake --build "$dir" -j"$jobs"
cd "$dir"
ctest --output-on-failure -j"$jobs" --timeout 600
