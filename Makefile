# Thin front for CMake: the build lives in build/, the program is build/bst.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# More options for CMake, such as CMAKE_ARGS=-DBST_WERROR=ON.
CMAKE_ARGS ?=
# Where make install puts the program (PREFIX/bin/bst) and its manual page; DESTDIR, if
# given, stages the whole tree below it.
PREFIX ?= /usr/local
DESTDIR ?=

# The recipes take these from the environment ("$$BUILD"), so that any path works,
# spaces and quotes included.
export BUILD JOBS PREFIX DESTDIR

.PHONY: run test bench program install package clean

# The program alone: needs only a C++17 compiler, CMake and make.
program:
	cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build "$$BUILD" -j "$$JOBS" --target bst

run: program
	"$$BUILD/bst"

test:
	tools/deps test
	cmake -S . -B "$$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build "$$BUILD" -j "$$JOBS"
	cd "$$BUILD" && ctest --no-tests=error --output-on-failure -j "$$JOBS"

bench: program
	cmake --build "$$BUILD" -j "$$JOBS" --target bst_bench
	"$$BUILD/bst_bench"

install: program
	cmake --install "$$BUILD" --prefix "$$PREFIX"

# The Debian package, BUILD/bst_<version>_<arch>.deb. CPack makes the package's
# directories with the umask's bits taken away, so a stricter umask than 022 would
# leave them short of 0755.
package: program
	@command -v dpkg-shlibdeps >/dev/null || { echo "make package needs dpkg-shlibdeps (Debian package dpkg-dev)"; exit 1; }
	@command -v file >/dev/null || { echo "make package needs file (Debian package file)"; exit 1; }
	cmake --build "$$BUILD" -j "$$JOBS" --target bst_debian_files
	cd "$$BUILD" && umask 022 && cpack -G DEB

clean:
	rm -rf -- "$$BUILD"
