# The two commands: `make run` and `make test`. Both install what is missing first.
.PHONY: run test build deps clean

# Where `make run` was started from (also with `make -C`): notes live in ./data there.
RUN_DIR := $(or $(PWD),$(CURDIR))

deps:
	@scripts/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

run: build
	cd "$(RUN_DIR)" && "$(CURDIR)/build/dev/quillet"

test: build
	@ctest --preset dev

clean:
	rm -rf build
