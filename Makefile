# The front door: make, make kit, make test, make demo, make bench, make sanitize,
# make tsan, make fuzz, make install, make install-nostrip, make package,
# make windows, make windows-test, make clean.
#
# `make` builds everything the configuration found (the kit, and the test
# suite when GoogleTest is installed); demo, install and package build only
# the kit (the target vora_kit), so that they need no GoogleTest.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all configure kit test demo bench sanitize tsan fuzz install install-nostrip package windows windows-test clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

kit: configure
	cmake --build $(BUILD) -j $(JOBS) --target vora_kit

# A build configured before GoogleTest was installed looks for it again.
test: configure
	@if grep -q '^VORA_GTEST_FOUND:INTERNAL=OFF$$' $(BUILD)/CMakeCache.txt; then \
	  cmake $(BUILD) >/dev/null; \
	fi
	@if grep -q '^VORA_GTEST_FOUND:INTERNAL=OFF$$' $(BUILD)/CMakeCache.txt; then \
	  echo "make test: GoogleTest is missing, so the test suite cannot be built." >&2; \
	  echo "  Debian or Ubuntu: sudo apt-get install libgtest-dev   (then make test again)" >&2; \
	  exit 1; \
	fi
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: kit
	bash tools/demo.sh $(BUILD)

bench: kit
	@if cmake --build $(BUILD) --target help | grep -q ' vora_microbench$$'; then \
	  cmake --build $(BUILD) -j $(JOBS) --target vora_microbench; \
	fi
	bash bench/run.sh $(BUILD)

sanitize:
	$(MAKE) test BUILD=build/sanitize CMAKE_FLAGS="-DVORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# The tests that run the programs with several workers, the report
# tool's tests (it reads and splits in threads), the crosscheck's (it
# reads and matches in threads), the batch's (a pool of runs beside threads
# that prepare and read them) and vora check's (a run and its report beside
# the doctor), built with the thread sanitizer: a report
# changes a program's standard error and exit status, which fails the test.
tsan:
	$(MAKE) all BUILD=build/tsan CMAKE_FLAGS="-DVORA_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --output-on-failure -j $(JOBS) -R '^threads|OneAgainstMany|^Report|/Report|^LargeReturns|^AllFaults|^Workers\.|Doctor|^Batch|^Check|/CheckFile' -E 'Memory'

fuzz:
	bash tests/fuzz/run.sh

# Installs stripped programs; install-nostrip keeps their symbols.
install: kit
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

install-nostrip: kit
	cmake --install $(BUILD) --prefix $(PREFIX)

# The package is checked with lintian when it is installed (Debian:
# apt-get install lintian); an error fails the target.
package: kit
	rm -f $(BUILD)/vora_*.deb
	cd $(BUILD) && cpack -G DEB
	@if command -v lintian >/dev/null 2>&1; then \
	  echo "lintian $$(ls $(BUILD)/vora_*.deb)"; lintian --fail-on error $(BUILD)/vora_*.deb; \
	else \
	  echo "make package: lintian is not installed, the package is not checked (apt-get install lintian)"; \
	fi

# The Windows programs, cross-compiled with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64-posix), and the zip of the Windows kit,
# $(BUILD)/windows/vora-kit-<version>-win64.zip.  The kit files in it are made
# by the vora of the native build.
WINDOWS_BUILD = $(BUILD)/windows
windows: kit
	@test -f $(WINDOWS_BUILD)/CMakeCache.txt || cmake -S . -B $(WINDOWS_BUILD) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DVORA_TESTS=OFF -DVORA_HOST_VORA=$(abspath $(BUILD))/bin/vora
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target vora_windows_zip

# The end-to-end cases run against the programs of the zip under Wine
# (Debian: wine64), every output compared with the native build's.
windows-test: windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target vora_hold_open vora_platform_check
	/usr/bin/python3 tests/windows/wine_cases.py --native $(BUILD)/bin \
	  --zip $$(ls $(WINDOWS_BUILD)/vora-kit-*-win64.zip) --hold $(WINDOWS_BUILD)/tests/hold_open.exe \
	  --platform-check $(WINDOWS_BUILD)/tests/platform_check.exe

clean:
	rm -rf build
