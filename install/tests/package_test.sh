#!/bin/sh
# cmake --install and the Debian package: the files land under the prefix,
# the manual page renders, the package names its dependencies, and TWN runs
# from a scratch root the package was unpacked into.
# package_test.sh BUILD_DIR
set -eu
build=$1
for tool in cpack dpkg-deb man groff; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool missing"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/twn bin/twn-install lib/twn/install lib/twn/twn311s lib/twn/TWN.SAV \
         lib/twn/WHATSNEW lib/twn/twnread.me lib/twn/VENDOR.DOC share/man/man1/twn.1.gz \
         share/man/man1/twn-install.1.gz share/doc/twn/copyright share/doc/twn/changelog.gz; do
  [ -e "$tmp/prefix/$f" ] || fail "cmake --install left out $f"
done
[ "$(readlink "$tmp/prefix/bin/twn-install")" = ../lib/twn/install ] || fail "twn-install link"
[ "$(wc -c <"$tmp/prefix/lib/twn/TWN.SAV")" -eq 9210 ] || fail "TWN.SAV length"

for page in "$tmp"/prefix/share/man/man1/*.1.gz; do
  warnings=$(gzip -dc "$page" | groff -ww -z -man 2>&1)
  [ -z "$warnings" ] || fail "man page warnings in $page: $warnings"
done
page=$tmp/prefix/share/man/man1/twn.1.gz
text=$(MANWIDTH=80 man -l "$page" 2>&1)
for section in NAME SYNOPSIS OPTIONS MODES DRIVES KEYS "HEADLESS MODE AND KEY SCRIPTS" \
               "EXIT STATUS" FILES ENVIRONMENT; do
  printf '%s\n' "$text" | grep -q "^$section" || fail "man page lacks $section"
done
# Every option and exit code of the README.
for option in /mono /d= /w= /f= /m= /la= /lw= /link /j= /s= --help --version; do
  printf '%s\n' "$text" | grep -qF -- "$option" || fail "man page lacks $option"
done
exits=$(printf '%s\n' "$text" | sed -n '/^EXIT STATUS/,/^FILES/p')
for code in 0 1 2 3 4 5 6 9; do
  printf '%s\n' "$exits" | grep -qE "^ +$code( |$)" || fail "man page lacks exit code $code"
done

(cd "$build" && cpack -G DEB -B "$tmp/cpack" >/dev/null) || fail "cpack"
deb=$(ls "$tmp"/cpack/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libncursesw6 libdeflate0 libstdc++6; do
  printf '%s\n' "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for prog in unzip zip p7zip-full arj diffutils; do
  printf '%s\n' "$recommends" | grep -q "$prog" || fail "Recommends lacks $prog: $recommends"
done

dpkg-deb -x "$deb" "$tmp/root"
version=$("$tmp/root/usr/bin/twn" --version) || fail "twn --version"
[ "$version" = "TWN - Geminator V3.11s - Duplicate File Finder" ] || fail "version: $version"
mkdir -p "$tmp/work/SUB"
echo same >"$tmp/work/A.TXT"
echo same >"$tmp/work/SUB/A.TXT"
(cd "$tmp/work" && env -u TWNDRIVES -u TWNCFG -u TWNDISK XDG_CONFIG_HOME="$tmp/xdg" \
   PATH=/usr/bin:/bin "$tmp/root/usr/bin/twn" /m=fullalias /lw=LIST.TXT </dev/null >/dev/null) ||
  fail "batch run"
grep -q "A.TXT" "$tmp/work/list.txt" || fail "batch list: $(cat "$tmp/work/list.txt")"
echo "package test passed"
