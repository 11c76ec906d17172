#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage from a source tarball (make dist), in a
# temporary folder, and copies what it makes into OUT: the binary packages
# bstree_<version>_<arch>.deb and bstree-dbgsym_..., the source package (.dsc and .tar.xz), the
# .buildinfo and .changes, and the build's log as bstree_<version>_<arch>.build.
#
#   packaging/build-package.sh build/bstree-1.0.0.tar.gz build
#
# Nothing of the work tree is used but the tarball, so the package never depends on how
# build/ or any other folder was configured. DEB_BUILD_OPTIONS applies (nocheck, ...).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE.tar.gz OUT" >&2; exit 2; }
tarball=$1
out=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tar -xzf "$tarball" -C "$tmp"
set -- "$tmp"/*/
[ $# -eq 1 ] || { echo "$tarball: not one top folder" >&2; exit 1; }
source=${1%/}

# The package's version is the latest entry of debian/changelog; the program's is in
# CMakeLists.txt; they must be the same.
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
[ "$(basename "$source")" = "bstree-$version" ] || {
  echo "debian/changelog is at $version, the source at $(basename "$source"): add an entry (dch -v)" >&2
  exit 1
}
arch=$(dpkg-architecture -q DEB_HOST_ARCH)

mkdir -p "$out"
log=$tmp/bstree_${version}_$arch.build
(cd "$source" && dpkg-buildpackage -us -uc -j"${JOBS:-2}") 2>&1 | tee "$log" || {
  cp "$log" "$out/"
  echo "dpkg-buildpackage failed; its log is in $out/${log##*/}" >&2
  exit 1
}
cp "$tmp"/bstree_"$version"* "$tmp"/bstree-dbgsym_"$version"_* "$out/"
echo "made $out/bstree_${version}_$arch.deb"
