# Front door of the project: `make test` and `make demo`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: all deps build test test-release test-asan test-tsan fuzz demo bench package docs install clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/release/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR)/release -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/release/CMakeCache.txt
	cmake --build $(BUILD_DIR)/release -j $(JOBS)

test-release: build
	cd $(BUILD_DIR)/release && ctest $(CTEST_FLAGS)

test-asan: deps
	cmake -S . -B $(BUILD_DIR)/asan -DCMAKE_BUILD_TYPE=Debug -DONDRIX_SANITIZE=ON
	cmake --build $(BUILD_DIR)/asan -j $(JOBS)
	cd $(BUILD_DIR)/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest $(CTEST_FLAGS)

test-tsan: deps
	cmake -S . -B $(BUILD_DIR)/tsan -DCMAKE_BUILD_TYPE=Debug -DONDRIX_TSAN=ON
	cmake --build $(BUILD_DIR)/tsan -j $(JOBS)
	cd $(BUILD_DIR)/tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest $(CTEST_FLAGS)

# libFuzzer targets (Clang only, not part of make test): builds them in $(BUILD_DIR)/fuzz
# and runs each for FUZZ_TIME seconds; fails when any of them finds a fault.
FUZZ_TIME ?= 30
fuzz: deps
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz needs clang and libFuzzer: apt-get install -y clang"; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_DIR)/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRIX_FUZZ=ON \
	  -DONDRIX_BUILD_TESTS=OFF -DONDRIX_BUILD_TOOLS=OFF -DONDRIX_BUILD_BENCH=OFF
	cmake --build $(BUILD_DIR)/fuzz -j $(JOBS) --target ondrix_fuzz_targets
	./fuzz/run_fuzzers.sh $(BUILD_DIR)/fuzz/bin $(FUZZ_TIME)

# The normal build, then the sanitizer build; fails when either fails.
test: test-release test-asan

# Synthesises the jump scenario, replays it through the library and prints the
# recommendation beside the ground truth; the visual report goes to demo-report.png.
demo: build
	$(BUILD_DIR)/release/bin/ondrix demo --report demo-report.png

# The benchmarks and their table of ratios, pinned to BENCH_CPUS with one OpenCV thread;
# real photos come from the cache that scripts/fetch-test-data.sh fills.
BENCH_CPUS ?= 0-3
bench: build
	-./scripts/fetch-test-data.sh
	taskset -c $(BENCH_CPUS) $(BUILD_DIR)/release/bin/ondrix_bench $(BENCH_ARGS)

# The Debian package of the library, its headers, CMake and pkg-config files and the
# ondrix program, in $(BUILD_DIR)/release.
package: build
	cd $(BUILD_DIR)/release && cpack -G DEB

# HTML of the public headers in $(BUILD_DIR)/release/docs/html; fails on any warning.
docs: deps $(BUILD_DIR)/release/CMakeCache.txt
	cmake --build $(BUILD_DIR)/release --target ondrix_docs

# Installs the release build into PREFIX (default /usr/local).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR)/release --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR)
