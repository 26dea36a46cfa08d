#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)
# in build/fuzz and runs each of them over its seed inputs in fuzz/corpus.
#   bash scripts/fuzz.sh [seconds] [target...]   each target for that long (default 300);
#                                                what it learns stays in build/fuzz/corpus
#   bash scripts/fuzz.sh --brief                 a short fixed run of every target (scripts/test.sh)
# A crash leaves its input in build/fuzz/crashes and the script fails; replay an input
# with: build/fuzz/fuzz/fuzz_<target> <file>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$root/build/fuzz"
brief=0
seconds=300
if [ "${1:-}" = --brief ]; then
  brief=1
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
[ "$brief" = 1 ] || bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" -j "${QV_JOBS:-$(nproc)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$root"/fuzz/targets/*.cpp; do targets+=("$(basename "$t" .cpp)"); done
fi
# The stores sync what they save: their scratch files go to memory when it can hold them.
scratchBase=/dev/shm
[ -d "$scratchBase" ] && [ -w "$scratchBase" ] || scratchBase="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$scratchBase/qvfuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/crashes"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
status=0
for t in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/$t"
  [ -d "$seeds" ] || { echo "no seed inputs for $t in $seeds"; status=1; continue; }
  work="$scratch/$t"
  mkdir -p "$work/run"
  if [ "$brief" = 1 ]; then
    # A fixed seed and number of runs, so that the same code gives the same run every time;
    # new inputs go to a scratch folder, never into the committed seeds.
    learned="$work/corpus"
    case "$t" in
      Classic*|Ex*) runs=1500 ;;
      Profile) runs=2000 ;;
      *) runs=10000 ;;
    esac
    opts=(-seed=1 -runs="$runs")
  else
    learned="$dir/corpus/$t"
    opts=(-max_total_time="$seconds")
  fi
  mkdir -p "$learned"
  echo "== fuzz $t"
  start=$SECONDS
  if QV_FUZZ_SCRATCH="$work/run" "$dir/fuzz/fuzz_$t" "${opts[@]}" -artifact_prefix="$dir/crashes/$t-" \
       "$learned" "$seeds" >"$work/log" 2>&1; then
    echo "   $(grep -E 'DONE' "$work/log" | tail -n 1) ($((SECONDS - start)) s)"
  else
    tail -n 40 "$work/log"
    echo "fuzz target $t failed; its input is in $dir/crashes"
    status=1
  fi
done
exit $status
