# Top-level entry points; the real build is CMake.
BUILD ?= build
ASAN_BUILD ?= build-asan
INSTALL_BUILD ?= build-install
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
# Where `make install` puts the programs: /usr/local for root, ~/.local for anyone else.
PREFIX ?= $(if $(filter 0,$(shell id -u)),/usr/local,$(HOME)/.local)
INSTALL_PREFIX := $(abspath $(PREFIX))

.PHONY: all deps configure test asan example validate install clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# Installs missing Debian packages where it can; elsewhere reports the absent optional tools once.
deps:
	@QUORV_DEPS_STAMP=$(BUILD)/.optional-tools-reported scripts/install-deps

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

test: all
	@grep -q '^QUORV_HAVE_GTEST:INTERNAL=1' $(BUILD)/CMakeCache.txt || { \
	  echo "make test: GoogleTest was not found, so no test was built."; \
	  echo "  Install it (Debian: libgtest-dev), or give CMake its place: cmake -S . -B $(BUILD) -DGTest_DIR=<dir>"; \
	  exit 1; }
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUORV_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# A build of the programs alone whose launcher starts the installed chain creator and runner.
install: deps
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORV_BUILD_TESTS=OFF -DQUORV_BUILD_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(INSTALL_PREFIX) -DQUORV_PROGRAM_DIR=$(INSTALL_PREFIX)/bin/
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD)
	@echo "programs installed in $(INSTALL_PREFIX)/bin"

# Two small chains from the bundled alignments, started, stopped and restarted
# in a scratch directory (scripts/run-example).
example: all
	@scripts/run-example $(BUILD)

# The sampler's coverage on data simulated from its own prior (tests/validation/README.md):
# about 45 minutes on 10 cores; the table is printed at the end and kept in $(VALIDATE_DIR).
VALIDATE_DIR ?= $(BUILD)/validation
validate: all
	python3 tests/validation/coverage.py run --bin $(BUILD)/bin --model bp --workers 5 --minutes 42 --out $(VALIDATE_DIR)/bp-dna & \
	python3 tests/validation/coverage.py run --bin $(BUILD)/bin --model catbp --workers 5 --cycles 500 --minutes 42 --out $(VALIDATE_DIR)/catbp-dna & \
	wait
	python3 tests/validation/coverage.py summarize $(VALIDATE_DIR)/bp-dna $(VALIDATE_DIR)/catbp-dna | tee $(VALIDATE_DIR)/table.md

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(INSTALL_BUILD)
