# Thin front for CMake: the build lives in build/, the program is build/bstree.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# More options for CMake, such as CMAKE_ARGS=-DBSTREE_WERROR=ON.
CMAKE_ARGS ?=
# Where make install puts the program (PREFIX/bin/bstree) and its manual page; DESTDIR, if
# given, stages the whole tree below it. GNU's lower-case prefix is taken as well.
prefix ?= /usr/local
PREFIX ?= $(prefix)
DESTDIR ?=

# The recipes take these from the environment ("$$BUILD"), so that any path works,
# spaces and quotes included.
export BUILD JOBS PREFIX DESTDIR

version := $(shell sed -n 's/^project.bstree VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

.PHONY: run test check bench program install install-strip uninstall dist package clean \
  distclean

# The program alone: needs only a C++17 compiler, CMake and make.
program:
	cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build "$$BUILD" -j "$$JOBS" --target bstree

run: program
	"$$BUILD/bstree"

test:
	tools/deps test
	cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build "$$BUILD" -j "$$JOBS"
	cd "$$BUILD" && ctest --no-tests=error --output-on-failure -j "$$JOBS"

check: test

bench: program
	cmake --build "$$BUILD" -j "$$JOBS" --target bstree_bench
	"$$BUILD/bstree_bench"

install: program
	cmake --install "$$BUILD" --prefix "$$PREFIX"

install-strip: program
	cmake --install "$$BUILD" --prefix "$$PREFIX" --strip

# Removes the files that make install puts under the same PREFIX and DESTDIR; the folders
# stay, as they may hold other programs' files.
uninstall: program
	cmake -D "BUILD=$$BUILD" -D "PREFIX=$$PREFIX" -P packaging/uninstall.cmake

# BUILD/bstree-<version>.tar.gz: the tracked files as they are in the work tree, below one
# folder bstree-<version>/.
dist:
	@git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "make dist needs the git repository"; exit 1; }
	mkdir -p "$$BUILD"
	tree=$$(git stash create) && git archive --format=tar.gz --prefix=bstree-$(version)/ \
	  -o "$$BUILD/bstree-$(version).tar.gz" "$${tree:-HEAD}"

# The Debian package, BUILD/bstree_<version>_<arch>.deb, built by dpkg-buildpackage from
# the dist tarball in a folder of its own.
package: dist
	tools/deps package
	packaging/build-package.sh "$$BUILD/bstree-$(version).tar.gz" "$$BUILD"

clean:
	rm -rf -- "$$BUILD"

# Also the other build folders (build-*), such as those CI makes.
distclean: clean
	rm -rf -- build-*/

# The page, build/web/: the program as WebAssembly in a terminal, from emscripten and
# xterm.js (npm). Open build/web/index.html, or copy the folder to any web host. The
# native program is built too: the page's tests and benchmark set the two side by side.
.PHONY: web bench-web
web:
	tools/deps web
	cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=Release -DBSTREE_WEB=ON $(CMAKE_ARGS)
	cmake --build "$$BUILD" -j "$$JOBS" --target web bstree

# The page's benchmark in headless Chromium: a table, with each figure's goal.
bench-web: web
	node web/tests/bench.js "$$BUILD"
