# Thin front for CMake: the build lives in build/, the program is build/bstree.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# More options for CMake, such as CMAKE_ARGS=-DBSTREE_WERROR=ON.
CMAKE_ARGS ?=
# Where make install puts the program and its manual page, with GNU's names: bindir
# (PREFIX/bin) and mandir (PREFIX/share/man). DESTDIR, if given, stages the whole tree
# below it. GNU's lower-case prefix is taken as well.
prefix ?= /usr/local
PREFIX ?= $(prefix)
exec_prefix ?= $(PREFIX)
bindir ?= $(exec_prefix)/bin
datarootdir ?= $(PREFIX)/share
mandir ?= $(datarootdir)/man
DESTDIR ?=

# The compiler and the flags, as GNU's Makefiles take them. CPPFLAGS and CXXFLAGS come
# after the Release build's own -O3 -DNDEBUG, so that CXXFLAGS=-O1 is -O1, and LDFLAGS
# after its link flags; whatever make is given counts at every run. The compiler a build
# folder was set up with stays until another CXX is given: then the folder is set up anew.
cxx_given := $(filter-out default undefined,$(origin CXX))
$(foreach v,CXX CPPFLAGS CXXFLAGS LDFLAGS,$(if $(filter environment% command%,$(origin $(v))),$(eval export $(v))))

# The recipes take these from the environment ("$$BUILD"), so that any path or flag works,
# spaces and quotes included.
export BUILD JOBS PREFIX DESTDIR bindir mandir

version := $(shell sed -n 's/^project.bstree VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

.PHONY: run test check bench program install install-strip uninstall dist package clean \
  distclean configure build-all test-deps web-deps

# One configure step, which every build depends on, so that make -j with several targets
# never runs two at once on the same folder. The install folders are given relative to
# PREFIX where they lie below it, so that cmake --install --prefix still moves them.
web_goals := $(filter web bench-web,$(MAKECMDGOALS))
configure: $(if $(filter test check,$(MAKECMDGOALS)),test-deps) $(if $(web_goals),web-deps)
	@if [ -n "$(cxx_given)" ] && [ -f "$$BUILD/CMakeCache.txt" ] && \
	  [ "$$(cat "$$BUILD/make-cxx" 2>/dev/null)" != "$$CXX" ]; then \
	  echo "CXX=$$CXX: $$BUILD is set up anew"; \
	  rm -rf "$$BUILD/CMakeCache.txt" "$$BUILD/CMakeFiles"; \
	fi
	case $$bindir in "$$PREFIX"/*) bindir=$${bindir#"$$PREFIX"/} ;; esac; \
	case $$mandir in "$$PREFIX"/*) mandir=$${mandir#"$$PREFIX"/} ;; esac; \
	env -u CXXFLAGS -u LDFLAGS cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG $$CPPFLAGS $$CXXFLAGS" \
	  "-DCMAKE_EXE_LINKER_FLAGS_RELEASE=$$LDFLAGS" \
	  "-DCMAKE_INSTALL_BINDIR=$$bindir" "-DCMAKE_INSTALL_MANDIR=$$mandir" \
	  $(if $(web_goals),-DBSTREE_WEB=ON) $(CMAKE_ARGS)
	@[ -z "$(cxx_given)" ] || printf '%s\n' "$$CXX" >"$$BUILD/make-cxx"

test-deps:
	tools/deps test

web-deps:
	tools/deps web

# The program alone: needs only a C++17 compiler, CMake and make.
program: configure
	cmake --build "$$BUILD" -j "$$JOBS" --target bstree

# Everything, after the program, so that two builds never make the program at once.
build-all: program
	cmake --build "$$BUILD" -j "$$JOBS"

run: program
	"$$BUILD/bstree"

test: build-all
	cd "$$BUILD" && ctest --no-tests=error --output-on-failure -j "$$JOBS"

check: test

bench: $(if $(filter test check,$(MAKECMDGOALS)),build-all,program)
	cmake --build "$$BUILD" -j "$$JOBS" --target bstree_bench
	"$$BUILD/bstree_bench"

install: program
	cmake --install "$$BUILD" --prefix "$$PREFIX"

install-strip: program
	cmake --install "$$BUILD" --prefix "$$PREFIX" --strip

# Removes the files that make install puts under the same PREFIX, bindir, mandir and
# DESTDIR; the folders stay, as they may hold other programs' files.
uninstall: program
	cmake -D "BUILD=$$BUILD" -D "PREFIX=$$PREFIX" -P packaging/uninstall.cmake

# The commit that make dist and make package take: HEAD with the tracked files as they are
# in the work tree. The index is refreshed first, as a copied checkout's is stale.
worktree_commit = \
  command -v git >/dev/null 2>&1 || { echo "make $@: needs git, which is not installed" >&2; exit 1; }; \
  top=$$(git rev-parse --show-toplevel 2>&1) || { \
    echo "make $@: needs a git checkout of bstree, and git says: $$top" >&2; exit 1; }; \
  [ "$$top" = "$$(pwd -P)" ] || { \
    echo "make $@: $$(pwd) is not the top of a git checkout (a release unpacked from" \
      "its tarball is not one)" >&2; exit 1; }; \
  git rev-parse -q --verify HEAD >/dev/null || { echo "make $@: the repository has no commit yet" >&2; exit 1; }; \
  git update-index -q --refresh >/dev/null || true; \
  commit=$$(git stash create) || { echo "make $@: git stash create failed" >&2; exit 1; }; \
  commit=$${commit:-HEAD}

# BUILD/bstree-<version>.tar.gz: the tracked files below one folder bstree-<version>/, but
# debian/, which is Debian's and goes into its own part of the source package; folders
# 0755 and files 0644 (0755 if executable) whoever makes it.
dist:
	@$(worktree_commit); \
	[ "$$commit" = HEAD ] || echo "make dist: note: not committed, and in the tarball as they" \
	  "are in the work tree: $$(git status --porcelain --untracked-files=no | cut -c4- | paste -s -d ' ' -)" >&2; \
	mkdir -p "$$BUILD" && \
	git -c tar.umask=0022 archive --format=tar.gz --prefix=bstree-$(version)/ \
	  -o "$$BUILD/bstree-$(version).tar.gz" "$$commit" -- . ':(exclude)debian' && \
	echo "made $$BUILD/bstree-$(version).tar.gz"

# The Debian package, BUILD/bstree_<version>-<revision>_<arch>.deb, and the source package,
# built by dpkg-buildpackage from the dist tarball as the orig tarball and the same
# commit's debian/, in a folder of their own. The package takes its flags from
# dpkg-buildflags (DEB_CXXFLAGS_APPEND and the like), never from CXXFLAGS.
package: dist
	tools/deps package
	@$(worktree_commit); \
	git -c tar.umask=0022 archive --format=tar -o "$$BUILD/bstree-debian.tar" "$$commit" -- debian
	packaging/build-package.sh "$$BUILD/bstree-$(version).tar.gz" "$$BUILD/bstree-debian.tar" "$$BUILD"

clean:
	rm -rf -- "$$BUILD"

# Also the other build folders (build-*), such as those CI makes.
distclean: clean
	rm -rf -- build-*/

# The page, build/web/: the program as WebAssembly in a terminal, from emscripten and
# xterm.js (npm). Open build/web/index.html, or copy the folder to any web host. The
# native program is built too: the page's tests and benchmark set the two side by side.
.PHONY: web bench-web
web: $(if $(filter test check,$(MAKECMDGOALS)),build-all,program)
	cmake --build "$$BUILD" -j "$$JOBS" --target web

# The page's benchmark in headless Chromium: a table, with each figure's goal.
bench-web: web
	node web/tests/bench.js "$$BUILD"
