# The two commands a new machine needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?=

.PHONY: all deps configure build run test bench install package clean

all: build

deps:
	@sh tools/install-deps.sh

# Tests and benchmarks are on whatever `make run` configured first.
configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=ON -DSHELFD_BENCH=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what shelfd and shelfctl need is installed and built; a fresh build
# directory is configured without the tests and benchmarks, which `make
# test` adds. In the foreground; Ctrl-C ends it, quietly.
run:
	@sh tools/install-deps.sh run
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF -DSHELFD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target shelfd shelfctl
	@exec sh tools/run-server.sh $(BUILD)/server/shelfd

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Release build of the server and the benchmarks, then one table of timings
# with every speed and memory target marked met or not met.
bench: deps
	@bash bench/run.sh $(BUILD)-release

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# A .deb of the programs, man pages and systemd user unit, in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
