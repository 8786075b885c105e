# Two commands for a fresh machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= 2

.PHONY: run test deps configure build bench screenshots clean

run: build
	$(BUILD_DIR)/nameform

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} ctest --output-on-failure -j $(JOBS)

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# --- Reliability: sanitizer build and fuzzing (owned by the reliability work) ---

# --- Performance: benchmarks, never part of `make test` ---
# A Release build of its own; the tables (up to 2.1 GB) go to a temporary
# folder and are deleted afterwards. BENCH_SIZES=10000,100000 for a short run.
BENCH_DIR ?= build-perf
BENCH_SIZES ?=
bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j $(JOBS) --target nameform_bench
	cd $(BENCH_DIR) && QT_QPA_PLATFORM=offscreen NAMEFORM_BENCH_SIZES=$(BENCH_SIZES) \
		NAMEFORM_BENCH_OUT=bench-results.tsv ./bench/nameform_bench \
		--benchmark_out=bench.json --benchmark_out_format=json
	./scripts/plot-bench.sh $(BENCH_DIR)/bench-results.tsv docs/performance.png

screenshots: build
	./scripts/screenshots.sh $(BUILD_DIR)/nameform

clean:
	rm -rf $(BUILD_DIR) build-*
