# The front door: make, make test, make demo, make bench, make sanitize,
# make fuzz, make install, make package, make clean.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all configure test demo bench sanitize fuzz install package clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	bash tools/demo.sh $(BUILD)

bench: all
	bash bench/run.sh $(BUILD)

sanitize:
	$(MAKE) test BUILD=build/sanitize CMAKE_FLAGS="-DVORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

fuzz:
	bash tests/fuzz/run.sh

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

package: all
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf build
