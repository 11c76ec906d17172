#!/bin/sh
# Builds the Debian package (make package) and checks it: lintian must report no error,
# and the program and manual page taken out of it must work. Run from anywhere; BUILD
# names the build directory as for make (default build).
set -eu
cd "$(dirname "$0")/.."
build=${BUILD:-build}

fail() {
  echo "check-package: $*" >&2
  exit 1
}

missing=
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v dpkg-deb >/dev/null 2>&1 || missing="$missing dpkg-deb(dpkg)"
command -v dpkg-shlibdeps >/dev/null 2>&1 || missing="$missing dpkg-shlibdeps(dpkg-dev)"
command -v file >/dev/null 2>&1 || missing="$missing file(file)"
command -v lintian >/dev/null 2>&1 || missing="$missing lintian(lintian)"
command -v man >/dev/null 2>&1 || missing="$missing man(man-db)"
[ -z "$missing" ] || fail "missing tools:$missing"

make package BUILD="$build"

# Exactly one package: an older version's file left in the build directory would make
# it unclear which one was checked.
set -- "$build"/bst_*.deb
[ -e "$1" ] || fail "no bst_*.deb in $build"
[ $# -eq 1 ] || fail "several packages in $build, remove the old ones: $*"
deb=$1
echo "checking $deb"

# Lintian: everything it says is shown; an error (E:) fails the check.
status=0
report=$(lintian --display-info --pedantic "$deb" 2>&1) || status=$?
printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -q '^E:'; then
  fail "lintian reports errors"
fi
[ "$status" -eq 0 ] || fail "lintian failed with status $status"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"

# The changelog's latest entry is this version.
version=$(dpkg-deb -f "$deb" Version)
latest=$(gzip -dc "$tmp/usr/share/doc/bst/changelog.gz" | sed -n '1s/^bst (\([^)]*\)).*/\1/p')
[ "$latest" = "$version" ] ||
  fail "packaging/changelog: latest entry is '$latest', the package is '$version'"

# The program runs from the package.
output=$(printf '5\n-1\n' | "$tmp/usr/bin/bst") || fail "usr/bin/bst failed"
case $output in
  *"The min node is 5"*) ;;
  *) fail "usr/bin/bst did not find the min node; it wrote:
$output" ;;
esac

# The manual page renders without a warning.
page=$tmp/usr/share/man/man1/bst.1.gz
[ -f "$page" ] || fail "no usr/share/man/man1/bst.1.gz in the package"
messages=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
  fail "man -l failed on the manual page: $messages"
[ -z "$messages" ] || fail "man warns about the manual page:
$messages"

echo "check-package: $deb is good"
