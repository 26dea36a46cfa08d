#!/usr/bin/env bash
# Builds the programs, makes a sample Palm Desktop environment in build/sample (stores of
# the family its palm.exe version selects; pass --version 4.1.1.0, 5.0.0.0 or 6.0.0.0 to
# choose another) and starts the wizard QVPD on it.
#
# --palm-folder DIR starts the wizard on the Palm Desktop folder DIR instead (for example
# one copied from Windows). The choice goes into registry files of this run's own in
# build/palm-folder, so nothing in DIR is written by it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
palm_folder=""
sample_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --palm-folder)
      if [ $# -lt 2 ] || [ -z "$2" ]; then
        echo "usage: $0 [--version MAJOR.MINOR.BUILD.REVISION | --palm-folder DIR]" >&2
        exit 2
      fi
      palm_folder="$2"
      shift 2
      ;;
    *)
      sample_args+=("$1")
      shift
      ;;
  esac
done
if [ -n "$palm_folder" ]; then
  if [ ${#sample_args[@]} -gt 0 ]; then
    echo "$0: --palm-folder takes the folder as it is; ${sample_args[*]} is for the sample" >&2
    exit 2
  fi
  if [ ! -d "$palm_folder" ]; then
    echo "$0: $palm_folder is not a folder" >&2
    exit 2
  fi
  palm_folder="$(cd "$palm_folder" && pwd -P)"
fi

bash "$root/scripts/install-deps.sh"
dir="$root/build/release"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)"

if [ -n "$palm_folder" ]; then
  # The programs find Palm Desktop through its registry key; this run's registry holds
  # only that key, naming the folder chosen.
  run="$root/build/palm-folder"
  mkdir -p "$run/registry"
  escaped="${palm_folder//\\/\\\\}"
  escaped="${escaped//\"/\\\"}"
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\U.S. Robotics\\Pilot Desktop\\Core]\r\n"DesktopPath"="%s"\r\n\r\n' \
    "$escaped" >"$run/registry/HKEY_CURRENT_USER.reg.new"
  mv "$run/registry/HKEY_CURRENT_USER.reg.new" "$run/registry/HKEY_CURRENT_USER.reg"
  rm -f "$run/registry/HKEY_LOCAL_MACHINE.reg"
  echo "Palm Desktop folder: $palm_folder"
  export KORVANE_REGISTRY="$run/registry"
  export XDG_DATA_HOME="$run/data"
else
  sample="$root/build/sample"
  # qvmkenv prints the Palm Desktop folder, the users and the registry folder. The sample's
  # Palm Desktop folder is made anew, so that it holds only the stores of the family chosen
  # now (the wizard's own settings and log in $sample/data stay).
  "$dir/tools/qvmkenv" "$sample" --fresh "${sample_args[@]}"
  # The programs find this Palm Desktop through its registry files; the wizard keeps its
  # settings and debug log beside the sample rather than in the user's own data folder.
  export KORVANE_REGISTRY="$sample/registry"
  export XDG_DATA_HOME="$sample/data"
fi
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
