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

screenshots: build
	./scripts/screenshots.sh $(BUILD_DIR)/nameform

clean:
	rm -rf $(BUILD_DIR) build-*
