#!/usr/bin/env bash
# Builds the programs and prepares a sample Palm Desktop environment in build/sample.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
dir="$root/build/release"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)"
sample="$root/build/sample"
# qvmkenv prints the Palm Desktop folder, the users and the registry folder.
"$dir/tools/qvmkenv" "$sample" "$@"
echo
echo "The programs find this Palm Desktop through its registry files:"
echo "  export KORVANE_REGISTRY='$sample/registry'"
echo "The wizard program QVPD is not built yet; this command will start it once it exists."
