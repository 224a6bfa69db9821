#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing. Names only: nothing else is
# downloaded. Sourced by run.sh and test.sh.
set -euo pipefail

CITYDRIVE_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libepoxy-dev libimgui-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libbullet-dev libsqlite3-dev libtomlplusplus-dev libspdlog-dev libfmt-dev libcli11-dev nlohmann-json3-dev
  libstb-dev fonts-dejavu-core fonts-material-design-icons-iconfont clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool
  librsvg2-bin desktop-file-utils appstream groff-base file
)

citydrive_missing_packages() {
  local missing=()
  for p in "${CITYDRIVE_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]:-}"
}

citydrive_setup() {
  local missing
  missing=$(citydrive_missing_packages)
  if [ -z "$missing" ]; then
    return 0
  fi
  echo "Installing Debian packages: $missing"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing
}
