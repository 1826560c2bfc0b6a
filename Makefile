# Front door of the project: `make test` and `make demo`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: all deps build test test-release test-asan test-tsan lint stress stress-together fuzz demo bench bench-quality package abi docs install clean

all: build

deps:
	@./scripts/install-deps.sh

# A new release tree is made for Ninja when it is there (scripts/install-deps.sh installs it):
# Ninja starts a unit as soon as what it needs is built, where make first finishes every
# target that the next one links. A tree made before keeps its generator.
$(BUILD_DIR)/release/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR)/release $$(command -v ninja >/dev/null && echo -G Ninja) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

build: deps $(BUILD_DIR)/release/CMakeCache.txt
	cmake --build $(BUILD_DIR)/release -j $(JOBS)

# The short stress run of the test suite takes every fault and four clients (CMake cache
# ONDRIX_STRESS_FAULTS, ONDRIX_STRESS_CLIENTS); STRESS_FAULTS_TEST and STRESS_CLIENTS_TEST
# narrow it for one make test, for example STRESS_CLIENTS_TEST=1.
STRESS_FAULTS_TEST ?=
STRESS_CLIENTS_TEST ?=
STRESS_ENV = $(if $(STRESS_FAULTS_TEST),ONDRIX_STRESS_FAULTS=$(STRESS_FAULTS_TEST)) \
  $(if $(STRESS_CLIENTS_TEST),ONDRIX_STRESS_CLIENTS=$(STRESS_CLIENTS_TEST))

test-release: build
	cd $(BUILD_DIR)/release && $(STRESS_ENV) ctest $(CTEST_FLAGS)

# The sanitizer builds, unoptimised, parse the common headers once per target
# (ONDRIX_PRECOMPILED_HEADERS) and keep line tables only as debug information
# (ONDRIX_SANITIZER_DEBUG_INFO); the normal build compiles every source with its own
# includes only.
SANITIZER_CMAKE_FLAGS ?= -DONDRIX_PRECOMPILED_HEADERS=ON
# A new sanitizer tree is made for Ninja too (see the release tree); one made before keeps
# its generator.
sanitizer_generator = $$(test -f $(BUILD_DIR)/$(1)/CMakeCache.txt || ! command -v ninja >/dev/null || echo -G Ninja)
test-asan: deps
	cmake -S . -B $(BUILD_DIR)/asan $(call sanitizer_generator,asan) -DCMAKE_BUILD_TYPE=Debug -DONDRIX_SANITIZE=ON $(SANITIZER_CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)/asan -j $(JOBS)
	cd $(BUILD_DIR)/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(STRESS_ENV) ctest $(CTEST_FLAGS)

# OpenCV's parallel loops run on TBB, which is not built with ThreadSanitizer: every process
# of the run preloads a library that turns them off (stress/opencv_serial.cpp), so OpenCV
# works on the calling thread and no suppression has to hide TBB.
# The command line's slowest end-to-end checks (local detectors on real footage, imports,
# batch runs and evaluation through child processes) run in the other two builds only: they
# exercise no thread of the library that the rest of the suite leaves out, and under
# ThreadSanitizer they alone would take longer than the whole of it. TSAN_SKIP= runs them.
# The reports' and the everyday paths' checks (whole runs of the program per case) are of
# that kind too, and so are the local detectors' checks on real footage that detect one
# picture at a time on the calling thread (all but ParallelFramesGiveWhatOneFrameAtATimeGives,
# which runs the detectors' workers), and the program's photos detected locally: they run
# no thread of their own, and took two thirds of the ThreadSanitizer run. The same holds for
# the horizon detection's fast paths against their straightforward forms and for the
# rendering of scenarios (`ondrix synth`), which run on the test's or program's one thread.
TSAN_SKIP ?= ^(DetectLocalTest\.|ImportTest\.|LocalDetectorsFootageTest\.(Finds|FaceVisibility|KeyPoints|PersonBoxes|Landmarks)|PhotoTest\.|FastPathTest\.|CliSynthTest\.|CliBatchTest\.|CliDeterminismTest\.|Paths/CliCapturePictureTest\.|Answers/CliReportHeadingTest\.|CliReportSlotTest\.|CliHtmlReportTest\.|CliEvalTest\.|CliLibraryLinesTest\.|CliSeveralPhotosTest\.|CliImportProgressTest\.|CliPhotoFacesTest\.)
test-tsan: deps
	cmake -S . -B $(BUILD_DIR)/tsan $(call sanitizer_generator,tsan) -DCMAKE_BUILD_TYPE=Debug -DONDRIX_TSAN=ON $(SANITIZER_CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)/tsan -j $(JOBS)
	cd $(BUILD_DIR)/tsan && LD_PRELOAD=$(CURDIR)/$(BUILD_DIR)/tsan/bin/libopencv_serial.so \
	  TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" $(STRESS_ENV) ctest $(CTEST_FLAGS) \
	  $(if $(TSAN_SKIP),-E '$(TSAN_SKIP)')

# clang-format and clang-tidy (scripts/lint.sh): fails on any finding. Needs only the
# release build configured (its compile commands), not built.
lint: deps $(BUILD_DIR)/release/CMakeCache.txt
	@test -f $(BUILD_DIR)/release/compile_commands.json || \
	  cmake -S . -B $(BUILD_DIR)/release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	JOBS=$(JOBS) ./scripts/lint.sh $(BUILD_DIR)/release

# The stress harness on its own: STRESS_CAPTURES captures over STRESS_CLIENTS clients with
# the faults STRESS_FAULTS (see `ondrix_stress --help`); a STRESS_SEED repeats a run.
# Fails when an invariant does not hold.
STRESS_CAPTURES ?= 10000
STRESS_CLIENTS ?= 4
STRESS_FAULTS ?= all
STRESS_SEED ?=
stress: build
	$(BUILD_DIR)/release/bin/ondrix_stress --captures $(STRESS_CAPTURES) --clients $(STRESS_CLIENTS) \
	  --faults $(STRESS_FAULTS) $(if $(STRESS_SEED),--seed $(STRESS_SEED))

# Clients started together against one client (scripts/stress-together.sh): frames per second
# of TOGETHER_CLIENTS clients whose services are set up at the same moment beside one client's,
# and the captures that waited for the deadline, pinned to TOGETHER_CPUS.
TOGETHER_CPUS ?= 0-7
stress-together: build
	TOGETHER_CLIENTS=$(or $(TOGETHER_CLIENTS),8) taskset -c $(TOGETHER_CPUS) ./scripts/stress-together.sh $(BUILD_DIR)/release

# libFuzzer targets (Clang only, not part of make test): builds them in $(BUILD_DIR)/fuzz
# and runs each for FUZZ_TIME seconds (0: no limit), or until it has run FUZZ_RUNS inputs
# when that is set (FUZZ_TARGETS names some of them; default all); fails when any of them
# finds a fault.
FUZZ_TIME ?= 30
FUZZ_RUNS ?=
fuzz: deps
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz needs clang and libFuzzer: apt-get install -y clang"; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_DIR)/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRIX_FUZZ=ON \
	  -DONDRIX_BUILD_TESTS=OFF -DONDRIX_BUILD_TOOLS=OFF -DONDRIX_BUILD_BENCH=OFF
	cmake --build $(BUILD_DIR)/fuzz -j $(JOBS) --target ondrix_fuzz_targets
	FUZZ_RUNS=$(FUZZ_RUNS) ./fuzz/run_fuzzers.sh $(BUILD_DIR)/fuzz/bin $(FUZZ_TIME) $(FUZZ_TARGETS)

# The normal build, the AddressSanitizer build and the ThreadSanitizer build, one after
# the other; fails when any of them fails.
test: test-release test-asan test-tsan

# Synthesises the jump scenario, replays it through the library and prints the
# recommendation beside the ground truth; the visual report goes to demo-report.png.
# Builds only what the demo runs: the ondrix program, with the library, the platform
# stand-in and the local detectors it depends on; no test program.
DEMO_TARGETS = ondrix_cli
demo: deps $(BUILD_DIR)/release/CMakeCache.txt
	cmake --build $(BUILD_DIR)/release -j $(JOBS) --target $(DEMO_TARGETS)
	$(BUILD_DIR)/release/bin/ondrix demo --report demo-report.png

# The benchmarks and their table of ratios, pinned to BENCH_CPUS with one OpenCV thread;
# real photos and footage come from the caches that scripts/fetch-test-data.sh and
# scripts/fetch-test-footage.sh fill (a benchmark whose files are missing is skipped).
BENCH_CPUS ?= 0-3
bench: build
	-./scripts/fetch-test-data.sh
	-./scripts/fetch-test-footage.sh
	taskset -c $(BENCH_CPUS) $(BUILD_DIR)/release/bin/ondrix_bench $(BENCH_ARGS)

# Pick quality on generated bursts of public footage with known damage: the library in
# contract mode and with its quality guard beside three baselines (scripts/bench-quality.sh;
# the bursts, bundles and outputs stay in $(BUILD_DIR)/release/bench-quality).
bench-quality: build
	QUALITY_JOBS=$(JOBS) ./scripts/bench-quality.sh $(BUILD_DIR)/release

# The Debian package of the library, its headers, CMake and pkg-config files and the
# ondrix program, in $(BUILD_DIR)/release.
package: build
	cd $(BUILD_DIR)/release && cpack -G DEB

# Rewrites abi/libondrix.abi, the description of the exported ABI that make test compares
# the library with, after a change of the ABI was reviewed (see docs/embedding.md).
abi: build
	cmake --build $(BUILD_DIR)/release --target ondrix_abi

# HTML of the public headers in $(BUILD_DIR)/release/docs/html; fails on any warning.
docs: deps $(BUILD_DIR)/release/CMakeCache.txt
	cmake --build $(BUILD_DIR)/release --target ondrix_docs

# Installs the release build into PREFIX (default /usr/local).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR)/release --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR)
