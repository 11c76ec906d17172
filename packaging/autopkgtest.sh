#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests) on what make package left in OUT: the
# .deb is installed in a fresh chroot of this machine's Debian release, with the tests'
# own Depends from the mirror, by autopkgtest's unshare server, which needs no root: it
# runs as a normal user in user namespaces (subordinate ids in /etc/subuid and
# /etc/subgid, newuidmap from uidmap). The chroot is a tarball made by mmdebstrap, kept
# where autopkgtest-virt-unshare looks for it, ~/.cache/sbuild/RELEASE-ARCH.tar.
#
#   packaging/autopkgtest.sh build
#
# Run as root, it runs everything as the user BSTREE_TEST_USER (bstree-test, made with
# useradd if there is none). MIRROR is the Debian mirror (http://deb.debian.org/debian).
# Exits with autopkgtest's status: 0 when every test passed.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT" >&2; exit 2; }
out=$(cd "$1" && pwd)
mirror=${MIRROR:-http://deb.debian.org/debian}
release=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
arch=$(dpkg-architecture -q DEB_HOST_ARCH)

set -- "$out"/bstree_*_"$arch".changes
[ $# -eq 1 ] && [ -f "$1" ] || { echo "$0: not one bstree_*_$arch.changes in $out: make package" >&2; exit 1; }
changes=$1

for tool in autopkgtest mmdebstrap newuidmap unshare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$0: $tool is missing: tools/deps ci" >&2; exit 1; }
done

# As root: the same as the test user, on a copy of the packages that it can read.
if [ "$(id -u)" -eq 0 ]; then
  user=${BSTREE_TEST_USER:-bstree-test}
  id -u "$user" >/dev/null 2>&1 || useradd --create-home "$user"
  grep -q "^$user:" /etc/subuid || usermod --add-subuids 400000-465535 "$user"
  grep -q "^$user:" /etc/subgid || usermod --add-subgids 400000-465535 "$user"
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  files=$(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$changes")
  for file in $files "${changes##*/}"; do cp "$out/$file" "$copy/"; done
  cp "$0" "$copy/autopkgtest.sh"
  chown -R "$user" "$copy"
  chmod 0755 "$copy"
  home=$(getent passwd "$user" | cut -d: -f6)
  status=0
  (cd "$copy" && runuser -u "$user" -- env HOME="$home" MIRROR="$mirror" bash autopkgtest.sh .) || status=$?
  [ ! -d "$copy/autopkgtest" ] || { rm -rf "$out/autopkgtest"; cp -r "$copy/autopkgtest" "$out/"; }
  exit "$status"
fi

tarball=${XDG_CACHE_HOME:-$HOME/.cache}/sbuild/$release-$arch.tar
if [ ! -f "$tarball" ]; then
  echo "== a $release chroot for the tests: $tarball"
  mkdir -p "$(dirname "$tarball")"
  mmdebstrap --quiet --mode=unshare --variant=apt --format=tar "$release" "$tarball.new" \
    "deb $mirror $release main" </dev/null
  mv "$tarball.new" "$tarball"
fi

echo "== autopkgtest of ${changes##*/} in $release, through unshare"
cd "$out"
rm -rf autopkgtest
# Through a pipe of this user's own, as autopkgtest opens /dev/stderr again, which a user
# cannot do on a file or pipe of root's.
autopkgtest --apt-upgrade --output-dir="$out/autopkgtest" "${changes##*/}" -- \
  unshare --release "$release" --arch "$arch" --tarball "$tarball" 2>&1 | cat
