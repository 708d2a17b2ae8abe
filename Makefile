# The two commands: `make run` and `make test`. Both install what is missing first.
.PHONY: run test build deps clean package

# Where `make run` was started from (also with `make -C`): notes live in ./data there.
RUN_DIR := $(or $(PWD),$(CURDIR))

deps:
	@scripts/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

# Only the program itself: the test builds (Wine, sanitizers, fuzzers) wait for `make test`.
run: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev --target quillet
	cd "$(RUN_DIR)" && "$(CURDIR)/build/dev/quillet"

test: build
	@ctest --preset dev

# The Debian package from an optimised build: build/release/quillet_<version>_<arch>.deb.
package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@cd build/release && cpack -G DEB

clean:
	rm -rf build

# Each fuzz target for FUZZ_SECONDS (default 60) on its growing corpus in
# build/dev/fuzz-runs/; the seeds in fuzz/corpus/ are never written.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: build
	@cmake -DFUZZ_BUILD_DIR="$(CURDIR)/build/dev/fuzz" -DSCRATCH="$(CURDIR)/build/dev/fuzz-runs" \
		-DSECONDS=$(FUZZ_SECONDS) -P fuzz/run.cmake

# Benchmarks against this machine's limits: an optimised build (the release
# preset, configured into build/bench with the benchmarks on) and one table of
# medians. `make bench BENCH_FLAGS=--update-docs` also writes the table into
# docs/performance.md; see that file for what each limit is.
BENCH_FLAGS ?=
BENCH_JOBS ?= 2
.PHONY: bench
bench: deps
	@cmake --preset release -B build/bench -DQUILLET_BENCH=ON >/dev/null
	@cmake --build build/bench --parallel $(BENCH_JOBS)
	@python3 bench/run-bench.py --build build/bench $(BENCH_FLAGS)
