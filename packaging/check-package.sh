#!/usr/bin/env bash
# Checks the Debian package and the install, uninstall and dist targets, on clones of the
# repository's HEAD (what is committed) in a temporary folder; the work tree and its
# build/ are left alone.
#
#   - make package, twice: in a clean clone, then as a normal user (bstree-test, made with
#     useradd when this runs as root) under umask 077, in a second clone in a folder whose
#     name has spaces, at a later time, with build/ configured and built with the
#     sanitizers. Both packages and both source packages must be the same bytes. Each is
#     checked: Depends, folder and file modes, the compile line, what was built, that the
#     tests ran, and that the program and its manual page work. Then lintian --pedantic
#     --display-info on the .deb, the .dsc and the .changes (it must say nothing),
#     hardening-check on the program, and the autopkgtest (packaging/autopkgtest.sh).
#   - make package with DEB_BUILD_OPTIONS="nocheck noautodbgsym": no tests, no dbgsym
#     package, and the same .deb.
#   - make install, install-strip and cmake --install under umask 077, with PREFIX,
#     prefix, bindir and mandir: folders 0755; then the matching uninstall leaves no file.
#   - the compiler and flags given to make, at a later run too.
#   - make dist: the tracked files but debian/ below bstree-<version>/, the same bytes in
#     a copy (cp -r) of the clone; in the unpacked tarball, make -j4 test install passes;
#     make check is make test; make distclean leaves the clone as cloned.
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

for tool in git make cmake dpkg-buildpackage dpkg-deb lintian hardening-check readelf man fakeroot; do
  command -v "$tool" >/dev/null 2>&1 || { echo "check-package: $tool is missing: tools/deps ci" >&2; exit 1; }
done
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "note: the work tree has changes that are not committed; HEAD is checked"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 0755 "$tmp"  # the second build's user works below it
version=$(sed -n 's/^project(bstree VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
package_version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
[ "${package_version%-*}" = "$version" ] ||
  bad "debian/changelog is at $package_version, CMakeLists.txt at $version"

# The second build's user: a normal one. As root, bstree-test, made if need be; otherwise
# the one running this.
if [ "$(id -u)" -eq 0 ]; then
  user=${BSTREE_TEST_USER:-bstree-test}
  id -u "$user" >/dev/null 2>&1 || useradd --create-home "$user"
  home=$(getent passwd "$user" | cut -d: -f6)
  as_user() { runuser -u "$user" -- env HOME="$home" "$@"; }
else
  user=$(id -un)
  as_user() { "$@"; }
fi

# ---- the package, built twice ---------------------------------------------------------

# The clone, and how its build/ is set up before make package.
first=$tmp/first/bstree
second="$tmp/second/a folder/bstree copy"
git clone --quiet "$top" "$first"
# (No hard links to the repository's objects, whose owner would change with the clone's.)
git clone --quiet --no-hardlinks "$top" "$second"
[ "$(id -u)" -ne 0 ] || chown -R "$user" "$tmp/second"
(cd "$second" && as_user bash -c 'umask 077 &&
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DBSTREE_SANITIZE=ON >/dev/null &&
  cmake --build build --target bstree -j "$1" >/dev/null' - "$jobs")

for clone in "$first" "$second"; do
  echo "== make package in $clone, $(date -u '+%H:%M:%S')"
  if [ "$clone" = "$second" ]; then
    sleep 2 # a later second, whatever the build's speed
    (cd "$clone" && as_user bash -c 'umask 077 && make package' >"$tmp/make-package.log" 2>&1) ||
      status=$?
    good "the second build is $user's, under umask 077"
  else
    (cd "$clone" && make package >"$tmp/make-package.log" 2>&1) || status=$?
  fi
  if [ "${status:-0}" -ne 0 ]; then
    tail -n 40 "$tmp/make-package.log"
    bad "make package failed in $clone"
    unset status
    continue
  fi
  deb=$clone/build/bstree_${package_version}_$arch.deb
  log=$clone/build/bstree_${package_version}_$arch.build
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
  footer=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx | sed -n '$p')
  case $footer in
    "bstree $version "*) ;;
    *) bad "the manual page's footer does not name bstree $version: $footer" ;;
  esac
  deb_version=$(dpkg-deb -f "$deb" Version)
  [ "$deb_version" = "$package_version" ] || bad "the package is $deb_version, debian/changelog says $package_version"
done

# Lintian must say nothing: not even an informational or a pedantic tag. One pedantic tag
# of Debian 12's lintian is left out: silent-on-rules-requiring-root, as debian/control
# has no Rules-Requires-Root field, which is dpkg's default since 1.22.13 and which the
# lintian of unstable calls redundant. (An override would be an error there: it no longer
# knows the tag.)
echo "== lintian --pedantic --display-info"
status=0
(cd "$first/build" && lintian --pedantic --display-info --suppress-tags silent-on-rules-requiring-root \
  "bstree_${package_version}_$arch.deb" "bstree_$package_version.dsc" \
  "bstree_${package_version}_$arch.changes" >"$tmp/lintian.out" 2>"$tmp/lintian.err") || status=$?
cat "$tmp/lintian.out" "$tmp/lintian.err"
if [ "$status" -ne 0 ]; then
  bad "lintian failed with status $status"
elif [ -s "$tmp/lintian.out" ] || grep -v -x 'running with root privileges is not recommended!' "$tmp/lintian.err"; then
  bad "lintian reports something"
else
  good "lintian $(dpkg-query -W -f '${Version}' lintian): nothing on the .deb, the .dsc and the .changes"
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
for file in "bstree_${package_version}_$arch.deb" "bstree-dbgsym_${package_version}_$arch.deb" \
  "bstree_$package_version.dsc" "bstree_$version.orig.tar.gz" "bstree_$package_version.debian.tar.xz"; do
  if cmp "$first/build/$file" "$second/build/$file"; then
    good "$file: the same bytes"
  else
    bad "$file differs between the two builds"
    if command -v diffoscope >/dev/null 2>&1; then
      diffoscope "$first/build/$file" "$second/build/$file" | head -n 80 || true
    fi
  fi
done

echo "== autopkgtest"
if autopkgtest_log=$("$first/packaging/autopkgtest.sh" "$first/build" 2>&1); then
  good "autopkgtest: $(tr '\n' ' ' <"$first/build/autopkgtest/summary")"
else
  printf '%s\n' "$autopkgtest_log" | tail -n 60
  bad "autopkgtest failed"
fi

# Without the tests and without a dbgsym package: the same program.
echo "== DEB_BUILD_OPTIONS=\"nocheck noautodbgsym\" make package"
options_build=build-nocheck
if (cd "$first" && DEB_BUILD_OPTIONS="nocheck noautodbgsym" make package BUILD="$options_build" \
  >"$tmp/make-package-options.log" 2>&1); then
  made=$first/$options_build
  if [ -e "$made/bstree-dbgsym_${package_version}_$arch.deb" ]; then
    bad "noautodbgsym: a dbgsym package was made"
  elif grep -q 'tests passed' "$made/bstree_${package_version}_$arch.build"; then
    bad "nocheck: the tests ran"
  elif cmp "$first/build/bstree_${package_version}_$arch.deb" "$made/bstree_${package_version}_$arch.deb"; then
    good "nocheck noautodbgsym: no tests, no dbgsym package, the same .deb"
  else
    bad "nocheck noautodbgsym: another .deb"
  fi
else
  tail -n 40 "$tmp/make-package-options.log"
  bad "DEB_BUILD_OPTIONS=\"nocheck noautodbgsym\" make package failed"
fi

# ---- install and uninstall under umask 077 --------------------------------------------

echo "== install and uninstall under umask 077"
build="$tmp/install build"
cd "$first"
make program BUILD="$build" >/dev/null
# way: how it is installed, and how it is uninstalled; program and page: where they land.
for way in install lower-case-prefix install-strip cmake-install bindir-mandir; do
  stage="$tmp/stage $way"
  program=$stage/usr/bin/bstree
  page=$stage/usr/share/man/man1/bstree.1
  case $way in
    install)
      install=(make install BUILD="$build" DESTDIR="$stage" PREFIX=/usr)
      uninstall=(make uninstall BUILD="$build" DESTDIR="$stage" PREFIX=/usr) ;;
    lower-case-prefix)
      program=$stage/opt/bstree/bin/bstree
      page=$stage/opt/bstree/share/man/man1/bstree.1
      install=(make install BUILD="$build" DESTDIR="$stage" prefix=/opt/bstree)
      uninstall=(make uninstall BUILD="$build" DESTDIR="$stage" prefix=/opt/bstree) ;;
    install-strip)
      program=$stage/bin/bstree
      page=$stage/share/man/man1/bstree.1
      install=(make install-strip BUILD="$build" PREFIX="$stage")
      uninstall=(make uninstall BUILD="$build" PREFIX="$stage") ;;
    cmake-install)
      program=$stage/local/bin/bstree
      page=$stage/local/share/man/man1/bstree.1
      install=(cmake --install "$build" --prefix "$stage/local")
      uninstall=(cmake -D BUILD="$build" -D PREFIX="$stage/local" -P packaging/uninstall.cmake) ;;
    bindir-mandir)  # last: the build keeps bindir and mandir, which are absolute here
      program=$stage/usr/games/bstree
      page=$stage/usr/local/man/man1/bstree.1
      install=(make install BUILD="$build" DESTDIR="$stage" PREFIX=/usr bindir=/usr/games mandir=/usr/local/man)
      uninstall=(make uninstall BUILD="$build" DESTDIR="$stage" PREFIX=/usr bindir=/usr/games mandir=/usr/local/man) ;;
  esac
  if ! (umask 077 && "${install[@]}" >"$tmp/install.log" 2>&1); then
    cat "$tmp/install.log"
    bad "$way: ${install[*]} failed"
    continue
  fi
  wrong=$(find "$stage" \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 ! -perm 0755 \))
  files=$(find "$stage" ! -type d | sort)
  if [ "$files" = "$(printf '%s\n' "$program" "$page" | sort)" ] && [ -x "$program" ] && [ -z "$wrong" ]; then
    good "$way: ${program#"$stage"} and ${page#"$stage"}, folders 0755"
  else
    bad "$way: not as expected:
$(find "$stage" -printf '%M %p\n')"
  fi
  symbols=$(readelf -S "$program" 2>/dev/null | grep -c '\.symtab' || true)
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

# ---- the compiler and the flags ---------------------------------------------------------

# What make is given comes after the build's own flags, at the first run and at a later
# one, and another CXX takes effect. compile_commands.json is CMake's record of the
# compile lines.
echo "== CXX, CPPFLAGS, CXXFLAGS and LDFLAGS given to make"
build="$tmp/flags build"
compile_line() { sed -n 's/^ *"command": "\(.*main\.cpp\)",*$/\1/p' "$build/compile_commands.json" | head -n 1; }
now_bound() { readelf -d "$build/bstree" | grep -E -q 'BIND_NOW|FLAGS.*NOW'; }
make program BUILD="$build" CMAKE_ARGS=-DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
case $(compile_line) in
  *" -O3 -DNDEBUG "*) good "make program: the Release flags" ;;
  *) bad "make program: not the Release flags: $(compile_line)" ;;
esac
if make program BUILD="$build" CMAKE_ARGS=-DCMAKE_EXPORT_COMPILE_COMMANDS=ON CPPFLAGS=-DBSTREE_GIVEN=1 \
  CXXFLAGS="-O1 -Wno-extra" LDFLAGS=-Wl,-z,now >/dev/null; then
  case $(compile_line) in
    *" -Wextra "*" -O3 -DNDEBUG"*" -DBSTREE_GIVEN=1"*" -O1 -Wno-extra "*)
      good "a later make program CPPFLAGS=... CXXFLAGS='-O1 -Wno-extra': after the Release flags and the warnings" ;;
    *) bad "a later make program CPPFLAGS=... CXXFLAGS='-O1 -Wno-extra': $(compile_line)" ;;
  esac
  now_bound && good "LDFLAGS=-Wl,-z,now: linked so" || bad "LDFLAGS=-Wl,-z,now: not in the program"
else
  bad "make program with CPPFLAGS, CXXFLAGS and LDFLAGS failed"
fi
if command -v clang++ >/dev/null 2>&1; then
  if make program BUILD="$build" CMAKE_ARGS=-DCMAKE_EXPORT_COMPILE_COMMANDS=ON CXX=clang++ CXXFLAGS=-O2 >/dev/null; then
    case $(compile_line) in
      *clang++*" -O3 -DNDEBUG "*" -O2 "*) good "a later make program CXX=clang++ CXXFLAGS=-O2: taken" ;;
      *) bad "a later make program CXX=clang++ CXXFLAGS=-O2: $(compile_line)" ;;
    esac
    ! now_bound || bad "LDFLAGS given no more: still in the program"
  else
    bad "make program CXX=clang++ failed"
  fi
fi

# ---- dist and distclean ---------------------------------------------------------------

echo "== make dist"
cd "$first"
tarball=build/bstree-$version.tar.gz
if ! make dist >/dev/null || [ ! -f "$tarball" ]; then
  bad "make dist makes no $tarball"
else
  listed=$(tar -tzf "$tarball" | grep -v '/$' | sort)
  tracked=$(git ls-files | grep -v '^debian/' | sed "s|^|bstree-$version/|" | sort)
  if [ "$listed" = "$tracked" ]; then
    good "$tarball holds the tracked files but debian/ below bstree-$version/"
  else
    bad "$tarball does not hold exactly the tracked files but debian/ below bstree-$version/:
$(diff <(printf '%s\n' "$tracked") <(printf '%s\n' "$listed") || true)"
  fi
  modes=$(tar -tvzf "$tarball" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/')
  [ -z "$modes" ] || bad "$tarball has modes other than 0755 and 0644: $modes"
  # A copy of the checkout, whose index is stale: the same tarball.
  sleep 1
  cp -r "$first" "$tmp/copied checkout"
  if (cd "$tmp/copied checkout" && rm -rf build && make dist >/dev/null 2>"$tmp/dist-copy.log") &&
    cmp "$tarball" "$tmp/copied checkout/$tarball"; then
    good "make dist in a copy (cp -r) of the checkout: the same tarball"
  else
    cat "$tmp/dist-copy.log"
    bad "make dist in a copy (cp -r) of the checkout fails or makes another tarball"
  fi
  [ ! -s "$tmp/dist-copy.log" ] || bad "make dist of a clean checkout says: $(cat "$tmp/dist-copy.log")"
  # A tracked file deleted and another edited: the tarball is of the work tree, and make
  # dist names both.
  (cd "$tmp/copied checkout" && rm LICENSE && echo >>README.md && make dist >/dev/null 2>"$tmp/dist-copy.log") ||
    bad "make dist with a deleted file failed: $(cat "$tmp/dist-copy.log")"
  if tar -tzf "$tmp/copied checkout/$tarball" | grep -q '/LICENSE$'; then
    bad "make dist took a deleted file from the last commit"
  elif grep -q 'not committed.*LICENSE README\.md' "$tmp/dist-copy.log"; then
    good "make dist with a file deleted and one edited names them"
  else
    bad "make dist with a file deleted and one edited does not name them: $(cat "$tmp/dist-copy.log")"
  fi
  rm -rf "$tmp/copied checkout"
  mkdir "$tmp/unpacked-dist"
  tar -xzf "$tarball" -C "$tmp/unpacked-dist"
  unpacked=$tmp/unpacked-dist/bstree-$version
  # Where it cannot, make dist says why.
  if message=$(cd "$unpacked" && make dist 2>&1); then
    bad "make dist in the unpacked tarball, which is no git checkout, succeeds"
  elif grep -q 'needs a git checkout' <<<"$message"; then
    good "make dist outside a checkout says why"
  else
    bad "make dist outside a checkout does not say why: $message"
  fi
  # Several targets at once, in parallel: one configure.
  if (cd "$unpacked" && make -j4 test install DESTDIR="$tmp/stage dist" PREFIX=/usr >"$tmp/dist-test.log" 2>&1) &&
    [ -x "$tmp/stage dist/usr/bin/bstree" ]; then
    good "make -j4 test install in the unpacked tarball: $(grep 'tests passed' "$tmp/dist-test.log")"
  else
    tail -n 40 "$tmp/dist-test.log"
    bad "make -j4 test install fails in the unpacked tarball"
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
