# Morvane: the two commands that do all set-up.
#   make play   install dependencies, build, start Freedoom
#   make test   install dependencies, build, run every test
#   make fuzz   run every fuzz target for FUZZ_SECONDS (default 60); findings land in
#               build-fuzz/findings/TARGET/; FUZZ_TARGETS="NAME..." runs only those; then
#               the node builder's property test on NODE_PROPERTY_MAPS random maps
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in its own folder;
# make test SANITIZE=1 then fails on any sanitizer report, leaks included.
# The fuzz targets (tests/fuzz) have a clang build of their own in build-fuzz (make fuzz-build)
# for make fuzz; make test runs every target once over its corpus as the main build links them,
# with a plain driver (tests/fuzz/fuzz_corpus_driver.cc).

JOBS     ?= $(shell nproc)
# ctest runs two tests more than JOBS at once: the program tests spend part of their time
# waiting on paced audio and the display, which leaves a small machine's cores idle.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
IWAD     ?= /usr/share/games/doom/freedoom2.wad
ifeq ($(SANITIZE),1)
BUILD    ?= build-sanitize
CMAKE_OPTIONS += -DMORV_SANITIZE=ON
else
BUILD    ?= build
endif

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4
export FUZZ_TARGETS

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Precompiled headers (the tests use them) are cached when their defines and times are not
# part of the key.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
ifeq ($(SANITIZE),1)
# Under the sanitizers every process of the test run writes its reports to a file of its own
# in SANITIZER_REPORTS (a test may hide the program's standard error), and the run fails when
# any is there. LeakSanitizer is on; tests/sanitizer/leak_suppressions.txt names the system
# libraries whose allocations for the whole process are not ours to free.
SANITIZER_REPORTS ?= $(CURDIR)/$(BUILD)/sanitizer-reports
export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0:log_path=$(SANITIZER_REPORTS)/report
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/tests/sanitizer/leak_suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS ?= print_stacktrace=1:log_path=$(SANITIZER_REPORTS)/report
else
export ASAN_OPTIONS ?= detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS ?= print_stacktrace=1
endif

.PHONY: all deps configure build build-tests test play clean fuzz-build fuzz fuzz-seeds build-tsan

all: build

deps:
	bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache $(CMAKE_OPTIONS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS) --target all benches

# What the tests need: everything but the benchmarks.
build-tests: configure
	cmake --build $(BUILD) -j $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORV_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

fuzz-build: deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each target for FUZZ_SECONDS, FUZZ_PARALLEL at a time, one core each; then the node
# builder's property test over NODE_PROPERTY_MAPS random maps (make test runs 300).
NODE_PROPERTY_MAPS ?= 20000
fuzz: fuzz-build build-tests
	bash tests/fuzz/run_fuzz_targets.sh fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)
	MORV_NODE_PROPERTY_MAPS=$(NODE_PROPERTY_MAPS) $(BUILD)/tests/vxbsp_tests \
	  --gtest_filter='NodePropertyTest.*'

# The program alone built with ThreadSanitizer in build-tsan, for the threads check of the
# movie player (tests/morv/movie/movie_threads.sh build-tsan).
TSAN_BUILD ?= build-tsan
build-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMORV_THREAD_SANITIZE=ON -DMORV_BUILD_TESTS=OFF \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target morvane

# Writes the generated seeds into tests/fuzz/corpus again.
fuzz-seeds: fuzz-build
	$(FUZZ_BUILD)/tests/fuzz/make_fuzz_seeds tests/fuzz/corpus

test: export MORVANE_NO_ERROR_BOX = 1
# CTEST_ARGS picks tests, e.g. CTEST_ARGS="-R program_test".
test: build-tests
ifeq ($(SANITIZE),1)
	rm -rf $(SANITIZER_REPORTS) && mkdir -p $(SANITIZER_REPORTS)
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure --timeout 900 -j $(TEST_JOBS) $(CTEST_ARGS); status=$$?; \
	  bash $(CURDIR)/scripts/check_sanitizer_reports.sh $(SANITIZER_REPORTS) && exit $$status
else
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure --timeout 900 -j $(TEST_JOBS) $(CTEST_ARGS)
endif

play: build
	cd $(BUILD) && ./morvane -iwad $(IWAD) $(ARGS)

clean:
	rm -rf build build-sanitize build-fuzz
