#!/bin/sh
# The Debian package as a user meets it: built by cpack, checked by lintian
# (no error, none of the warnings of a package Debian would refuse),
# installed, run by root and by a plain user (ZIP members read with no
# settings of their own, nothing written beside the program), and removed,
# leaving nothing behind. It installs a package, so it runs as root only.
# deb_install_test.sh BUILD_DIR
set -eu
build=$1
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package needs root"
  exit 77
fi
for tool in cpack dpkg-deb apt-get lintian runuser flock zip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool missing"; exit 77; }
done
# One run at a time on this host: the package is installed system-wide.
exec 9>/tmp/twn-package-install.lock
flock 9
if dpkg-query -W -f='${Status}' twn 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: a twn package is installed already"
  exit 77
fi
tmp=$(mktemp -d)
chmod 755 "$tmp"
installed=0
apt_opts="-y -qq -o DPkg::Lock::Timeout=120"
cleanup() {
  if [ "$installed" -eq 1 ]; then
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get purge $apt_opts twn >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp/cpack" >/dev/null) || fail "cpack"
deb=$(ls "$tmp"/cpack/*.deb)

lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 || true
if grep -q '^E:' "$tmp/lintian.txt"; then fail "lintian errors: $(cat "$tmp/lintian.txt")"; fi
for tag in embedded-library no-copyright-file no-changelog uncompressed-manual-page \
           no-manual-page extended-description-line-too-long; do
  if grep -q ": $tag" "$tmp/lintian.txt"; then fail "lintian: $(grep ": $tag" "$tmp/lintian.txt")"; fi
done

# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get install $apt_opts --no-install-recommends "$deb" \
  >"$tmp/apt.txt" 2>&1 || fail "install: $(cat "$tmp/apt.txt")"
installed=1
dpkg -L twn >"$tmp/files"

mkdir -p "$tmp/photos/sub"
echo same >"$tmp/photos/a.jpg"
echo same >"$tmp/photos/sub/b.jpg"
(cd "$tmp/photos" && zip -q -X arc.zip a.jpg)
chmod -R a+rX "$tmp/photos"
for who in root nobody; do
  home=$tmp/home-$who
  mkdir -p "$home"
  chown "$who" "$home"
  out=$(cd / && runuser -u "$who" -- env -i HOME="$home" PATH=/usr/bin:/bin \
          twn /m=fullalias /j=- "$tmp/photos" </dev/null) || fail "run as $who"
  printf '%s\n' "$out" | grep -q '"member": "a.jpg"' || fail "no ZIP member as $who: $out"
  printf '%s\n' "$out" | grep -q "\"host_path\": \"$tmp/photos/sub/b.jpg\"" ||
    fail "no group as $who: $out"
  cmp -s "$home/.config/twn/twn.sav" /usr/lib/twn/TWN.SAV ||
    fail "per-user settings of $who are not the ready ones"
  for f in /usr/bin/twn.sav /usr/bin/TWN.SAV "$tmp/photos/twn.sav"; do
    [ ! -e "$f" ] || fail "$f written by a run as $who"
  done
done

# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get purge $apt_opts twn >"$tmp/apt.txt" 2>&1 ||
  fail "remove: $(cat "$tmp/apt.txt")"
installed=0
while IFS= read -r f; do
  [ -d "$f" ] && continue
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "left behind: $f"
done <"$tmp/files"
[ ! -e /usr/lib/twn ] || fail "left behind: /usr/lib/twn"
echo "package install test passed"
