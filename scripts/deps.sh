#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, when it is missing.
set -euo pipefail
# clang and its runtime libraries (libFuzzer) build the fuzz targets of scripts/fuzz.sh;
# locales holds the sources from which the planning test builds en_US.UTF-8 when the
# machine has no locale with a thousands separator; clang-format checks the sources'
# format. scdoc turns docs/man into the manual pages; the package test checks the
# package with lintian, opens the pages with man (man-db), and appstreamcli (appstream)
# validates the metadata.
packages=(cmake ninja-build g++ qt6-base-dev libgl-dev clang libclang-rt-14-dev locales
          clang-format scdoc lintian man-db appstream)
# trash-cli reads what a copy keeps in the trash, as a desktop's trash would; the tests
# run it in a mount namespace of its own (unshare, of util-linux).
packages+=(trash-cli util-linux)
# The drives' tests make FAT, exFAT and NTFS images (mkfs.vfat, mkfs.exfat, mkfs.ntfs) and
# mount them as a user's stick is mounted (fusefat, exfat-fuse, ntfs-3g); losetup, for the
# loop device exfat-fuse wants, comes with mount.
packages+=(dosfstools exfatprogs fusefat exfat-fuse ntfs-3g mount)
# The window's tests run once more on a real X display with a window manager, as users
# meet it (tests/support/under_window_manager.sh).
packages+=(xvfb openbox)
# The second start's test there waits on the window's X properties as xprop reports their
# changes (x11-utils) and iconifies the window as a user would (xdotool).
packages+=(x11-utils xdotool)
# Every apt-get and dpkg call holds this lock, so that parallel runs do not collide.
lock=(flock /tmp/bq-dpkg.lock)
missing=()
for p in "${packages[@]}"; do
  "${lock[@]}" dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" "${lock[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" "${lock[@]}" apt-get install -y -qq "${missing[@]}"
fi
