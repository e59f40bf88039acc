#!/usr/bin/env bash
# Installs the Debian packages the build needs; runs apt-get update only when
# something is missing, so a second run does nothing.
set -euo pipefail
packages=(cmake g++ make pybind11-dev libgtest-dev libbenchmark-dev libeigen3-dev
          nlohmann-json3-dev libboost-dev python3-dev python3-numpy clang libclang-rt-dev util-linux
          # Intel HEX peers: objcopy, srec_cat, python3-intelhex
          binutils srecord python3-intelhex
          # a real CAN stack in a guest (scripts/real_kernel.sh) and its peers
          qemu-system-x86 busybox-static cpio kmod iproute2 xz-utils can-utils python3-can)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
