# Two commands for a fresh machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= 2
MAKEFLAGS += --no-print-directory

.PHONY: run test deps configure build build-program package bench screenshots clean

# Only what the program needs: its packages, its target, then the launcher,
# which runs the user's own copy in ~/.local/share/nameform beside the table,
# so that `make clean` never deletes the table.
run: build-program
	NAMEFORM_EXECUTABLE=$(BUILD_DIR)/nameform packaging/nameform.sh

build-program:
	./scripts/install-deps.sh run
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS) --target nameform

# A short summary; the full output only of the tests that fail.
test: DEPS = test
test: build
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} ./scripts/run-tests.sh $(BUILD_DIR) $(JOBS)

# Every package of every task; `make build` and the targets below install the
# set they need.
DEPS ?= all
deps:
	./scripts/install-deps.sh $(DEPS)

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Debian package, from the same rules as `cmake --install`.
package: DEPS = run
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# --- Reliability: sanitizer build and fuzzing (owned by the reliability work) ---
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer;
# the only leak reports silenced are fontconfig's font cache, which lives until
# exit (tests/lsan.supp says why).
.PHONY: test-sanitize fuzz reliability-figures
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The install check is left out: it starts the installed program as another
# user, who cannot read the suppressions, and the program is not built here.
test-sanitize: DEPS = test
test-sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNAMEFORM_SANITIZE=ON
	cmake --build build-asan -j $(JOBS) --target nameform_tests nameform_engine_tests nameform_exchange_tests nameform_writer
	cd build-asan && $(SANITIZE_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -LE install

# libFuzzer needs clang: a build of its own, the engine instrumented for
# coverage and both sanitizers; the target links the engine alone, no Qt. New
# inputs go to build-fuzz/corpus; the seeds in fuzz/corpus stay as they are.
# libFuzzer's leak check after each input is off, as it would scan the whole
# heap after every input; LeakSanitizer still checks at exit.
# Each target runs FUZZ_TIME seconds: the table target, then the CSV import
# and the vCard import, which keep their leak check after each input.
FUZZ_TIME ?= 60
fuzz: DEPS = fuzz
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DNAMEFORM_FUZZ=ON -DNAMEFORM_SANITIZE=ON \
		-DNAMEFORM_TESTS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
	cmake --build build-fuzz -j $(JOBS) --target nameform_fuzz nameform_csv_fuzz \
		nameform_vcard_fuzz
	mkdir -p build-fuzz/corpus build-fuzz/csv-corpus build-fuzz/vcard-corpus
	$(SANITIZE_ENV) build-fuzz/fuzz/nameform_fuzz -max_total_time=$(FUZZ_TIME) -max_len=4096 -detect_leaks=0 \
		-print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
	$(SANITIZE_ENV) build-fuzz/fuzz/nameform_csv_fuzz -max_total_time=$(FUZZ_TIME) -max_len=4096 \
		-print_final_stats=1 -artifact_prefix=build-fuzz/csv- build-fuzz/csv-corpus fuzz/csv-corpus
	$(SANITIZE_ENV) build-fuzz/fuzz/nameform_vcard_fuzz -max_total_time=$(FUZZ_TIME) -max_len=4096 \
		-print_final_stats=1 -artifact_prefix=build-fuzz/vcard- build-fuzz/vcard-corpus fuzz/vcard-corpus

# The figures in docs/reliability.md, with more rounds than `make test` runs.
reliability-figures: DEPS = test
reliability-figures: build
	./scripts/reliability-figures.sh $(BUILD_DIR)

# --- Performance: benchmarks, never part of `make test` ---
# A Release build of its own; the tables (up to 2.1 GB) go to a temporary
# folder and are deleted afterwards. BENCH_SIZES=10000,100000 for a short run.
BENCH_DIR ?= build-perf
BENCH_SIZES ?=
# DuckDB, a peer in the benchmark, comes as an npm package (bench/duckdb).
bench: DEPS = bench
bench: deps
	./bench/duckdb/install.sh $(BENCH_DIR)/duckdb
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j $(JOBS) --target nameform_bench
	cd $(BENCH_DIR) && QT_QPA_PLATFORM=offscreen NAMEFORM_BENCH_SIZES=$(BENCH_SIZES) \
		NAMEFORM_BENCH_DUCKDB=duckdb/peer.mjs \
		NAMEFORM_BENCH_OUT=bench-results.tsv ./bench/nameform_bench \
		--benchmark_out=bench.json --benchmark_out_format=json
	./scripts/plot-bench.sh $(BENCH_DIR)/bench-results.tsv docs/performance.png
	cmake --build $(BENCH_DIR) -j $(JOBS) --target nameform_csv_bench
	cd $(BENCH_DIR) && NAMEFORM_BENCH_DUCKDB_CSV=duckdb/csv-peer.mjs ./bench/nameform_csv_bench $$(echo "$(BENCH_SIZES)" | tr , ' ') | tee csv-bench.tsv

screenshots: DEPS = screenshots
screenshots: build
	./scripts/screenshots.sh $(BUILD_DIR)/nameform

clean:
	rm -rf $(BUILD_DIR) build-*
