#!/usr/bin/env bash
# Builds the programs, makes a sample Palm Desktop environment in build/sample (stores of
# the family its palm.exe version selects; pass --version 4.1.1.0, 5.0.0.0 or 6.0.0.0 to
# choose another) and starts the wizard QVPD on it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
dir="$root/build/release"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)"
sample="$root/build/sample"
# qvmkenv prints the Palm Desktop folder, the users and the registry folder.
"$dir/tools/qvmkenv" "$sample" "$@"
# The programs find this Palm Desktop through its registry files; the wizard keeps its
# settings and debug log beside the sample rather than in the user's own data folder.
export KORVANE_REGISTRY="$sample/registry"
export XDG_DATA_HOME="$sample/data"
qvpd="$dir/app/QVPD"
echo
echo "Wizard settings and debug log: $XDG_DATA_HOME/korvane/PD-QV/"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting $qvpd"
  exec "$qvpd"
fi
echo "No display found, so the wizard is not started. On a machine without a display, run it"
echo "on a virtual one and look at it through a VNC viewer or screenshots, for example:"
echo "  KORVANE_REGISTRY='$KORVANE_REGISTRY' XDG_DATA_HOME='$XDG_DATA_HOME' xvfb-run -a '$qvpd'"
echo "or start it without any screen at all (nothing to see, the program runs until killed):"
echo "  KORVANE_REGISTRY='$KORVANE_REGISTRY' XDG_DATA_HOME='$XDG_DATA_HOME' QT_QPA_PLATFORM=offscreen '$qvpd'"
