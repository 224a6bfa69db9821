#!/usr/bin/env bash
# Sets everything up, builds a release build in build/ and starts the game. Any arguments go to
# the game (for instance --headless, --script FILE, --data-dir DIR; see docs/scripting.md).
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
citydrive_setup

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCITYDRIVE_TESTS=OFF >/dev/null
# CITYDRIVE_JOBS caps the build's parallel jobs (a two-core machine with other work running).
jobs="${CITYDRIVE_JOBS:-$(nproc)}"
cmake --build build -j"$jobs"

args=("$@")
# Without a display the game runs its headless demo.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case " ${args[*]:-} " in
    *" --headless "*) ;;
    *) args=(--headless "${args[@]}") ;;
  esac
fi
exec build/citydrive "${args[@]}"
