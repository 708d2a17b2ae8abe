# The two commands: `make run` and `make test` (./make.sh run|test where make
# itself is missing). Each first installs the packages it needs that are
# missing (scripts/install-deps run|test|bench).
.PHONY: run test build package package-windows qt-windows clean fuzz bench

# Where `make run` was started from (also with `make -C`): notes live in ./data there.
RUN_DIR := $(or $(PWD),$(CURDIR))
# Compile jobs of every build below.
JOBS ?= 2

# Configures a preset quietly and builds it, or only the targets given:
# $(call build_preset,PRESET[,TARGETS])
build_preset = cmake --preset $(1) >/dev/null && cmake --build --preset $(1) --parallel $(JOBS) $(if $(2),--target $(2))

# The optimised program alone (preset release): no test tools needed. It is
# built where src/app/CMakeLists.txt makes it.
run:
	@scripts/install-deps run
	@$(call build_preset,release,quillet)
	cd "$(RUN_DIR)" && "$(CURDIR)/build/release/quillet"

# Every preset in turn, each configured, built and tested (`make test-PRESET`
# for one); dev last, so that its CTest summary comes last before the times.
# Then every skipped test row and every test that did not run, preset by
# preset, with its reason (scripts/list-skips): a skip that leaves a whole
# platform untested shows there. Fails when any preset failed.
TEST_PRESETS := windows fuzz sanitize dev
test:
	@scripts/install-deps test
	@failed=; \
	for preset in $(TEST_PRESETS); do \
	    started=$$(date +%s); \
	    $(MAKE) --no-print-directory test-$$preset LIST_SKIPS= || failed="$$failed $$preset"; \
	    echo "make test: the $$preset preset took $$(( $$(date +%s) - started )) s"; \
	done; \
	scripts/list-skips $(TEST_RESULTS) $(TEST_PRESETS) || true; \
	[ -f $(QT_WINDOWS_CONFIG) ] || echo "make test: $(QT_WINDOWS_SKIPPED)"; \
	if [ -n "$$failed" ]; then echo "make test: failed presets:$$failed" >&2; exit 1; fi

# Qt for Windows (MinGW-w64), which the windows preset builds the program
# with: unpacked once into build/ from the prebuilt archive beside the
# repository when it is there. Without it the windows preset builds and tests
# the note store alone, and says so.
QT_WINDOWS_ARCHIVE ?= $(CURDIR)/../shared/qt6-mingw-6.4.2.tar.xz
QT_WINDOWS := build/qt6-mingw
QT_WINDOWS_CONFIG := $(QT_WINDOWS)/lib/cmake/Qt6/Qt6Config.cmake
QT_WINDOWS_SKIPPED := SKIPPED the Windows program and its window tests: Qt for Windows is not in \
	$(QT_WINDOWS). Put the prebuilt archive at $(QT_WINDOWS_ARCHIVE), or build it with \
	scripts/build-qt-windows (about an hour on two cores); then run make test again.
qt-windows:
	@if [ -f $(QT_WINDOWS_CONFIG) ]; then :; \
	elif [ -f "$(QT_WINDOWS_ARCHIVE)" ]; then \
	    echo "make: unpacking $(QT_WINDOWS_ARCHIVE) into $(QT_WINDOWS)"; \
	    rm -rf $(QT_WINDOWS).unpacking && mkdir -p $(QT_WINDOWS).unpacking && \
	    tar -xJf "$(QT_WINDOWS_ARCHIVE)" -C $(QT_WINDOWS).unpacking && \
	    rm -rf $(QT_WINDOWS) && mv $(QT_WINDOWS).unpacking/qt6-mingw $(QT_WINDOWS) && \
	    rmdir $(QT_WINDOWS).unpacking; \
	else \
	    echo "make: $(QT_WINDOWS_SKIPPED)"; \
	fi
test-windows: qt-windows

# What a preset needs beyond the dev build, alternatives joined by "/". The
# test list installs it on Debian; where it is missing, that preset is skipped.
TOOLS_windows := x86_64-w64-mingw32-g++-posix/x86_64-w64-mingw32-g++ wine
TOOLS_fuzz := clang++/clang++-14

# Each preset's ctest run leaves its results in $(TEST_RESULTS)/PRESET.xml
# (JUnit, with every test's whole output: CTest keeps only the first 1024
# bytes of a passed test's output by default, and a skipped row may come
# later), or the reason it was skipped in PRESET.skipped; the run ends with
# what it skipped, unless make test lists that for all presets at the end.
TEST_RESULTS := build/test-results
TEST_OUTPUT_LIMIT := 100000000
LIST_SKIPS ?= yes
test-%:
	@scripts/install-deps test
	@mkdir -p $(TEST_RESULTS) && rm -f $(TEST_RESULTS)/$*.xml $(TEST_RESULTS)/$*.skipped
	@status=0; missing=; \
	for need in $(TOOLS_$*); do \
	    found=; \
	    for tool in $$(echo "$$need" | tr / ' '); do command -v "$$tool" >/dev/null && found=yes; done; \
	    if [ -z "$$found" ]; then missing="$$need"; break; fi; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "make test: SKIPPED the $* preset: $$missing is not installed"; \
	    echo "$$missing is not installed" >$(TEST_RESULTS)/$*.skipped; \
	else \
	    { $(call build_preset,$*) && ctest --preset $* --output-junit "$(CURDIR)/$(TEST_RESULTS)/$*.xml" \
	          --test-output-size-passed $(TEST_OUTPUT_LIMIT) --test-output-size-failed $(TEST_OUTPUT_LIMIT); } || status=$$?; \
	fi; \
	if [ -n "$(LIST_SKIPS)" ]; then scripts/list-skips $(TEST_RESULTS) $* || true; fi; \
	exit $$status

# The Windows installer and a zip of the runnable folder, cross-built with
# MinGW-w64 and Qt for Windows: build/windows/quillet-<version>-setup.exe and
# build/windows/quillet-<version>-windows-x64.zip.
package-windows: qt-windows
	@scripts/install-deps test
	@[ -f $(QT_WINDOWS_CONFIG) ] || { echo "make: $(QT_WINDOWS_SKIPPED)" >&2; exit 1; }
	@$(call build_preset,windows,package-windows)
	@ls build/windows/quillet-*-setup.exe build/windows/quillet-*-windows-x64.zip

# The program and its native tests, built (build/dev).
build:
	@scripts/install-deps test
	@$(call build_preset,dev)

# The Debian package from an optimised build: build/release/quillet_<version>_<arch>.deb.
package:
	@scripts/install-deps run
	@$(call build_preset,release)
	@cd build/release && cpack -G DEB

clean:
	rm -rf build

# Each fuzz target for FUZZ_SECONDS (default 60) on its growing corpus in
# build/fuzz/fuzz-runs/; the seeds in fuzz/corpus/ are never written.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps test
	@$(call build_preset,fuzz)
	@cmake -DFUZZ_BUILD_DIR="$(CURDIR)/build/fuzz/fuzz" -DSCRATCH="$(CURDIR)/build/fuzz/fuzz-runs" \
		-DSECONDS=$(FUZZ_SECONDS) -P fuzz/run.cmake

# Benchmarks against this machine's limits: an optimised build (the release
# preset, configured into build/bench with the benchmarks on) and one table of
# medians. `make bench BENCH_FLAGS=--update-docs` also writes the table into
# docs/performance.md; see that file for what each limit is.
BENCH_FLAGS ?=
bench:
	@scripts/install-deps bench
	@cmake --preset release -B build/bench -DQUILLET_BENCH=ON >/dev/null
	@cmake --build build/bench --parallel $(JOBS)
	@python3 bench/run-bench.py --build build/bench $(BENCH_FLAGS)
