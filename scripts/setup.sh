#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Sourced by the other scripts; as root it runs apt-get, otherwise it prints the command.
set -euo pipefail
# glpk-utils and libglpk-dev serve the tests only (the linear programme of an example).
# OpenMPI serves the cluster mode (VALTO_MPI); Qt 6 with Charts (whose CMake package needs
# Qt's OpenGL package) and Svg the desktop window, which the build leaves out when Qt is missing;
# xvfb and xauth let it be looked at under a virtual display.
valto_packages=(cmake g++ make libeigen3-dev libcli11-dev libgtest-dev libgmock-dev
  glpk-utils libglpk-dev libopenmpi-dev openmpi-bin qt6-base-dev qt6-charts-dev libgl-dev
  libqt6opengl6-dev qt6-svg-dev xvfb xauth)
valto_missing=()
for p in "${valto_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || valto_missing+=("$p")
done
if [ ${#valto_missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${valto_missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${valto_missing[@]}" >/dev/null
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${valto_missing[*]}"
    exit 1
  fi
fi
