#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, when it is missing.
set -euo pipefail
# clang and its runtime libraries (libFuzzer) build the fuzz targets of scripts/fuzz.sh;
# locales holds the sources from which the planning test builds en_US.UTF-8 when the
# machine has no locale with a thousands separator; clang-format checks the sources'
# format.
packages=(cmake ninja-build g++ qt6-base-dev libgl-dev clang libclang-rt-14-dev locales
          clang-format)
# trash-cli reads what a copy keeps in the trash, as a desktop's trash would.
packages+=(trash-cli)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
