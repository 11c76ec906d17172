#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage from the dist tarball (make dist), which
# is the orig tarball of the 3.0 (quilt) source package, and a tarball of debian/, in a
# temporary folder, and copies
# what it makes into OUT: the binary packages bstree_<version>_<arch>.deb and, unless
# DEB_BUILD_OPTIONS has noautodbgsym, bstree-dbgsym_..., the source package (.dsc,
# .orig.tar.gz, .debian.tar.xz), the .buildinfo and .changes, and the build's log as
# bstree_<version>_<arch>.build. <version> is debian/changelog's, 1.0.0-1 say.
#
#   packaging/build-package.sh build/bstree-1.0.0.tar.gz build/bstree-debian.tar build
#
# Nothing of the work tree is used but the tarballs, so the package never depends on how
# build/ or any other folder was configured. DEB_BUILD_OPTIONS applies (nocheck,
# noautodbgsym, ...); the compiler flags are dpkg-buildflags', whatever CXXFLAGS and the
# like the caller has (DEB_CXXFLAGS_APPEND adds to them).
# The source package is the same bytes whoever builds it: dpkg-source packs debian/ with
# the modes it has when unpacked, so it is unpacked under umask 022 (as root would
# unpack it) whatever the caller's umask.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 SOURCE.tar.gz DEBIAN.tar OUT" >&2; exit 2; }
tarball=$1
debian=$2
out=$3
unset CC CXX CPPFLAGS CFLAGS CXXFLAGS LDFLAGS

umask 022
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tar -xzf "$tarball" -C "$tmp"
set -- "$tmp"/*/
[ $# -eq 1 ] || { echo "$tarball: not one top folder" >&2; exit 1; }
source=${1%/}
[ ! -e "$source/debian" ] || { echo "$tarball: holds debian/, which is the Debian tarball's" >&2; exit 1; }
tar -xf "$debian" -C "$source"
[ -f "$source/debian/changelog" ] || { echo "$debian: no debian/changelog" >&2; exit 1; }

# The package's version is the latest entry of debian/changelog, upstream version and
# Debian revision; the program's is in CMakeLists.txt, and names the tarball's folder.
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
upstream=${version%-*}
[ "$upstream" != "$version" ] || { echo "debian/changelog: $version has no Debian revision (-1)" >&2; exit 1; }
[ "$(basename "$source")" = "bstree-$upstream" ] || {
  echo "debian/changelog is at $version, the source at $(basename "$source"): add an entry (dch -v)" >&2
  exit 1
}
cp "$tarball" "$tmp/bstree_$upstream.orig.tar.gz"
arch=$(dpkg-architecture -q DEB_HOST_ARCH)

mkdir -p "$out"
log=$tmp/bstree_${version}_$arch.build
(cd "$source" && dpkg-buildpackage -us -uc -j"${JOBS:-2}") 2>&1 | tee "$log" || {
  cp "$log" "$out/"
  echo "dpkg-buildpackage failed; its log is in $out/${log##*/}" >&2
  exit 1
}
# What dpkg-buildpackage made, as the .changes lists it (a dbgsym package only when one was
# made), with the .changes itself and the log.
changes=$tmp/bstree_${version}_$arch.changes
files=$(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$changes")
for file in $files "${changes##*/}" "${log##*/}"; do
  cp "$tmp/$file" "$out/"
done
echo "made $out/bstree_${version}_$arch.deb"
