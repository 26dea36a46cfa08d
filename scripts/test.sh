#!/usr/bin/env bash
# Builds the project twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs the whole test suite in each build, then gives every fuzz target a short fixed
# run over its seed inputs (scripts/fuzz.sh --brief, a clang build in build/fuzz).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="$(nproc)"
status=0
for kind in release asan; do
  dir="$root/build/$kind"
  if [ "$kind" = asan ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF >/dev/null
  else
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $kind build"
  if ! (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"); then
    status=1
  fi
done
echo "== fuzz targets: a short run of each"
if ! QV_JOBS="$jobs" bash "$root/scripts/fuzz.sh" --brief; then
  status=1
fi
exit $status
