# Front door of the project.
#   make        build everything into dist/
#   make test   run every test (both Wine flavours and the native tests)
#   make demo   build the demo installer and install it under Wine
#   make bench  run the benchmarks (not part of make test)
BUILD ?= build
JOBS  ?= $(shell nproc)
WIN    = $(BUILD)/win
NATIVE = $(BUILD)/native
BOOT   = bash scripts/bootstrap.sh

.PHONY: all bootstrap configure build test demo bench clean

all: build

bootstrap:
	@$(BOOT)

$(WIN)/build.ninja: | bootstrap
	@cmake -S . -B $(WIN) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DOX_NATIVE_BUILD_DIR=$(CURDIR)/$(NATIVE) >/dev/null

$(NATIVE)/build.ninja: | bootstrap
	@cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

configure: bootstrap $(WIN)/build.ninja $(NATIVE)/build.ninja

build: configure
	@cmake --build $(NATIVE) -j $(JOBS)
	@cmake --build $(WIN) -j $(JOBS)
	@cmake --build $(NATIVE) -j $(JOBS) --target all_tests
	@cmake --build $(WIN) -j $(JOBS) --target all_tests

test: build
	@bash tests/run-tests.sh --win $(CURDIR)/$(WIN) --native $(CURDIR)/$(NATIVE)

demo: build
	@bash examples/demo/run-demo.sh $(CURDIR)/$(WIN) $(CURDIR)/$(NATIVE)

bench: build
	@bash bench/run-bench.sh $(CURDIR)/$(WIN) $(CURDIR)/$(NATIVE)

clean:
	rm -rf $(WIN) $(NATIVE) dist
