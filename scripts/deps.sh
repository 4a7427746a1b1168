#!/usr/bin/env bash
# Installs what TWN needs on Debian, when it is missing: "scripts/deps.sh
# run" what building and running take (scripts/run.sh), plain
# "scripts/deps.sh" that and what the tests take too (scripts/test.sh). As
# root it runs apt-get; otherwise it prints the command to run.
set -u
run_pkgs=(cmake g++ make pkg-config libncurses-dev libdeflate-dev)
test_pkgs=(libgtest-dev clang clang-format tmux zip unzip arj lhasa p7zip-full
           dpkg-dev file man-db groff-base lintian python3)
pkgs=("${run_pkgs[@]}")
[ "${1:-all}" = run ] || pkgs+=("${test_pkgs[@]}")
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in "${pkgs[@]}"; do
  have_pkg "$p" || need+=("$p")
done
install_pkgs() {
  [ $# -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null && apt-get install -y -qq "$@" >/dev/null || {
      echo "Could not install: $*" >&2; exit 1; }
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install $*" >&2
    exit 1
  fi
}
install_pkgs "${need[@]}"
# The fuzz runs link clang's libFuzzer runtime, which comes in a package
# named after clang's version (a recommendation of clang, so it may be
# missing): its name is asked of the clang that is installed.
if [ "${1:-all}" != run ]; then
  arch=$(uname -m)
  rt=$(clang -print-file-name="libclang_rt.fuzzer-$arch.a" 2>/dev/null)
  if [ ! -f "$rt" ]; then
    major=$(clang -dumpversion | cut -d. -f1)
    install_pkgs "libclang-rt-$major-dev"
  fi
fi
exit 0
