#!/usr/bin/env bash
# Installs what the build and the tests need on Debian, when it is missing.
# As root it runs apt-get; otherwise it prints the command to run.
set -u
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in cmake g++ make pkg-config libncurses-dev libdeflate-dev libgtest-dev \
         clang clang-format libclang-rt-14-dev tmux zip unzip arj lhasa p7zip-full \
         dpkg-dev file man-db groff-base btrfs-progs xfsprogs; do
  have_pkg "$p" || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null && apt-get install -y -qq "${need[@]}" >/dev/null || {
    echo "Could not install: ${need[*]}" >&2; exit 1; }
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${need[*]}" >&2
  exit 1
fi
