#!/usr/bin/env bash
# Checks the Debian package and the install, uninstall and dist targets, on clones of the
# repository's HEAD (what is committed) in a temporary folder; the work tree and its
# build/ are left alone.
#
#   - make package, twice: in a clean clone, then in a second clone in a folder whose name
#     has spaces, at a later time, under umask 077, with build/ configured and built with
#     the sanitizers. Both packages must be the same bytes. Each is checked: lintian
#     --pedantic on the .deb and the .dsc (no error, warning or hardening tag),
#     hardening-check on the program, Depends, folder and file modes, the compile line,
#     what was built, and that the program and its manual page work.
#   - make install, install-strip and cmake --install under umask 077: folders 0755; then
#     the matching uninstall leaves no file.
#   - make dist: the tracked files below bstree-<version>/, and a clean unpack passes
#     make test; make check is make test; make distclean leaves the clone as cloned.
#
# Needs what `tools/deps ci` installs. Exits 1 if any check fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
failures=0

bad() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
good() { echo "ok: $*"; }

for tool in git make cmake dpkg-buildpackage dpkg-deb lintian hardening-check readelf man; do
  command -v "$tool" >/dev/null 2>&1 || { echo "check-package: $tool is missing: tools/deps ci" >&2; exit 1; }
done
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "note: the work tree has changes that are not committed; HEAD is checked"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
version=$(sed -n 's/^project(bstree VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
arch=$(dpkg-architecture -q DEB_HOST_ARCH)

# ---- the package, built twice ---------------------------------------------------------

# The clone, and how its build/ is set up before make package.
first=$tmp/first/bstree
second="$tmp/second/a folder/bstree copy"
git clone --quiet "$top" "$first"
git clone --quiet "$top" "$second"
(cd "$second" &&
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DBSTREE_SANITIZE=ON >/dev/null &&
  cmake --build build --target bstree -j "$jobs" >/dev/null)

for clone in "$first" "$second"; do
  echo "== make package in $clone, $(date -u '+%H:%M:%S')"
  if [ "$clone" = "$second" ]; then
    sleep 2 # a later second, whatever the build's speed
    (umask 077 && cd "$clone" && make package >"$tmp/make-package.log" 2>&1) || status=$?
  else
    (cd "$clone" && make package >"$tmp/make-package.log" 2>&1) || status=$?
  fi
  if [ "${status:-0}" -ne 0 ]; then
    tail -n 40 "$tmp/make-package.log"
    bad "make package failed in $clone"
    unset status
    continue
  fi
  deb=$clone/build/bstree_${version}_$arch.deb
  log=$clone/build/bstree_${version}_$arch.build
  [ -f "$deb" ] || { bad "no $deb"; continue; }
  [ -f "$log" ] || { bad "no build log $log"; log=/dev/null; }

  # Depends names no sanitizer runtime; the program needs none.
  depends=$(dpkg-deb -f "$deb" Depends)
  case $depends in
    *asan* | *ubsan*) bad "Depends has a sanitizer runtime: $depends" ;;
    *) good "Depends: $depends" ;;
  esac
  unpacked=$tmp/unpacked-$(basename "$(dirname "$clone")")
  mkdir -p "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  # (grep reads whole texts here, never a pipe it could close early under pipefail.)
  if grep -q 'NEEDED.*san' <<<"$(readelf -d "$unpacked/usr/bin/bstree")"; then
    bad "usr/bin/bstree is linked with a sanitizer"
  fi

  # Every folder 0755 and every file 0644, or 0755 for the program; owned by root.
  listing=$(dpkg-deb -c "$deb")
  modes=$(awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--)$/ && $6 != "./usr/bin/bstree" || $2 != "root/root"' <<<"$listing")
  if [ -z "$modes" ] && grep -q '^-rwxr-xr-x root/root .* \./usr/bin/bstree$' <<<"$listing"; then
    good "the package's folders are 0755, its files 0644 (0755 for usr/bin/bstree)"
  else
    bad "modes or owners in the package:
$listing"
  fi

  # Debian's flags reach the program's compile line (CPPFLAGS too), followed by the
  # package's own optimisation (debian/rules) once: the build type adds none of its own.
  compile=$(grep -E -- ' -c .*/main\.cpp$' "$log" | head -n 1 || true)
  case $compile in
    *" -O3 -DNDEBUG "*" -O3 -DNDEBUG "*) bad "main.cpp gets a build type's flags too: $compile" ;;
    *" -O2 "*-fstack-protector-strong*" -O3 -DNDEBUG "*-D_FORTIFY_SOURCE=2*) good "main.cpp is compiled with Debian's flags" ;;
    *) bad "main.cpp is not compiled with Debian's flags and -O3 -DNDEBUG: $compile" ;;
  esac
  if grep -E -q 'Built target (bstree_bench|bstree_replay)' "$log"; then
    bad "the package's build builds the benchmark"
  fi
  if grep -q 'tests passed, 0 tests failed' "$log"; then
    good "the tests ran in the package's build: $(grep 'tests passed' "$log")"
  else
    bad "the tests did not pass, or did not run, in the package's build"
  fi

  # The program runs from the package, and its manual page renders without a warning and
  # is of the package's version.
  output=$(printf '5\n-1\n' | "$unpacked/usr/bin/bstree") || bad "usr/bin/bstree failed"
  case $output in
    *"The min node is 5"*) ;;
    *) bad "usr/bin/bstree did not find the min node; it wrote: $output" ;;
  esac
  page=$unpacked/usr/share/man/man1/bstree.1.gz
  messages=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || bad "man -l failed: $messages"
  [ -z "$messages" ] || bad "man warns about the manual page: $messages"
  package_version=$(dpkg-deb -f "$deb" Version)
  footer=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx | sed -n '$p')
  case $footer in
    "bstree $package_version "*) ;;
    *) bad "the manual page's footer does not name bstree $package_version: $footer" ;;
  esac
  [ "$package_version" = "$version" ] || bad "the package is $package_version, CMakeLists.txt says $version"
done

echo "== lintian --pedantic --display-info"
status=0
report=$(cd "$first/build" && lintian --pedantic --display-info "bstree_${version}_$arch.deb" "bstree_$version.dsc" 2>&1) ||
  status=$?
printf '%s\n' "$report"
if [ "$status" -ne 0 ]; then
  bad "lintian failed with status $status"
elif grep -E -q '^(E|W): |hardening' <<<"$report"; then
  bad "lintian reports an error, a warning or a hardening tag"
else
  good "lintian: no error, warning or hardening tag"
fi

# Debian 12's C start files carry no IBT/SHSTK property, so no program built on it has
# control flow protection; every other check must pass.
echo "== hardening-check"
if hardening-check --nocfprotection "$tmp/unpacked-first/usr/bin/bstree"; then
  good "hardening-check"
else
  bad "hardening-check"
fi

echo "== the two builds, byte for byte"
for file in "bstree_${version}_$arch.deb" "bstree-dbgsym_${version}_$arch.deb" "bstree_$version.dsc" \
  "bstree_$version.tar.xz"; do
  if cmp "$first/build/$file" "$second/build/$file"; then
    good "$file: the same bytes"
  else
    bad "$file differs between the two builds"
    if command -v diffoscope >/dev/null 2>&1; then
      diffoscope "$first/build/$file" "$second/build/$file" | head -n 80 || true
    fi
  fi
done

# ---- install and uninstall under umask 077 --------------------------------------------

echo "== install and uninstall under umask 077"
build="$tmp/install build"
cd "$first"
make program BUILD="$build" >/dev/null
# way: how it is installed, and how it is uninstalled; root: where bin/ and share/ land.
for way in install lower-case-prefix install-strip cmake-install; do
  stage="$tmp/stage $way"
  case $way in
    install)
      root=$stage/usr
      install=(make install BUILD="$build" DESTDIR="$stage" PREFIX=/usr)
      uninstall=(make uninstall BUILD="$build" DESTDIR="$stage" PREFIX=/usr) ;;
    lower-case-prefix)
      root=$stage/opt/bstree
      install=(make install BUILD="$build" DESTDIR="$stage" prefix=/opt/bstree)
      uninstall=(make uninstall BUILD="$build" DESTDIR="$stage" prefix=/opt/bstree) ;;
    install-strip)
      root=$stage
      install=(make install-strip BUILD="$build" PREFIX="$stage")
      uninstall=(make uninstall BUILD="$build" PREFIX="$stage") ;;
    cmake-install)
      root=$stage/local
      install=(cmake --install "$build" --prefix "$stage/local")
      uninstall=(cmake -D BUILD="$build" -D PREFIX="$stage/local" -P packaging/uninstall.cmake) ;;
  esac
  if ! (umask 077 && "${install[@]}" >"$tmp/install.log" 2>&1); then
    cat "$tmp/install.log"
    bad "$way: ${install[*]} failed"
    continue
  fi
  wrong=$(find "$stage" \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 ! -perm 0755 \))
  if [ -f "$root/bin/bstree" ] && [ -x "$root/bin/bstree" ] && [ -f "$root/share/man/man1/bstree.1" ] &&
    [ -z "$wrong" ]; then
    good "$way: bin/bstree and share/man/man1/bstree.1, folders 0755"
  else
    bad "$way: not as expected:
$(find "$stage" -printf '%M %p\n')"
  fi
  symbols=$(readelf -S "$root/bin/bstree" 2>/dev/null | grep -c '\.symtab' || true)
  if [ "$way" = install-strip ] && [ "$symbols" -ne 0 ]; then
    bad "$way: bin/bstree is not stripped"
  fi
  (umask 077 && "${uninstall[@]}" >"$tmp/uninstall.log" 2>&1) || {
    cat "$tmp/uninstall.log"
    bad "$way: ${uninstall[*]} failed"
  }
  left=$(find "$stage" ! -type d)
  if [ -z "$left" ]; then
    good "$way: uninstall leaves no file"
  else
    bad "$way: uninstall leaves $left"
  fi
done

# ---- dist and distclean ---------------------------------------------------------------

echo "== make dist"
cd "$first"
tarball=build/bstree-$version.tar.gz
if ! make dist >/dev/null || [ ! -f "$tarball" ]; then
  bad "make dist makes no $tarball"
else
  listed=$(tar -tzf "$tarball" | grep -v '/$' | sort)
  tracked=$(git ls-files | sed "s|^|bstree-$version/|" | sort)
  if [ "$listed" = "$tracked" ]; then
    good "$tarball holds the tracked files below bstree-$version/"
  else
    bad "$tarball does not hold exactly the tracked files below bstree-$version/:
$(diff <(printf '%s\n' "$tracked") <(printf '%s\n' "$listed") || true)"
  fi
  mkdir "$tmp/unpacked-dist"
  tar -xzf "$tarball" -C "$tmp/unpacked-dist"
  if (cd "$tmp/unpacked-dist/bstree-$version" && make test >"$tmp/dist-test.log" 2>&1); then
    good "make test in the unpacked tarball: $(grep 'tests passed' "$tmp/dist-test.log")"
  else
    tail -n 40 "$tmp/dist-test.log"
    bad "make test fails in the unpacked tarball"
  fi
fi

# No target builds a tarball of the build folder.
cmake -S . -B build >/dev/null
if cmake --build build --target package_source >/dev/null 2>&1; then
  bad "build/ has a package_source target"
fi

# GNU's name for the tests runs exactly what make test runs.
check_steps=$(make -n check 2>&1) || true
test_steps=$(make -n test 2>&1) || true
if [ -n "$test_steps" ] && [ "$check_steps" = "$test_steps" ]; then
  good "make check is make test"
else
  bad "make check does not run make test's steps: $check_steps"
fi

echo "== make distclean"
mkdir -p build-extra
make distclean >/dev/null || bad "make distclean failed"
left=$(git status --porcelain --ignored)
if [ -z "$left" ]; then
  good "make distclean leaves the clone as cloned"
else
  bad "make distclean leaves: $left"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures checks failed"
  exit 1
fi
echo "check-package: all good"
