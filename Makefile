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

# The sampler's coverage on data simulated from its own prior, in two designs
# (tests/validation/README.md). Every chain is a job of the launcher's batch path:
# under Slurm when a queue runs or can be started here, else with local workers.
# Ends non-zero when a parameter is outside its range in both designs or a run
# failed; the tables are printed and kept in $(VALIDATE_DIR)/table.md. The chains
# take hours, yet leave the tree length's effective size below 100 in most
# replicates (raise VALIDATE_THIN about 2.5-fold for that); lower
# VALIDATE_REPLICATES or VALIDATE_THIN, or set VALIDATE_MINUTES, for a shorter study.
VALIDATE_DIR ?= $(BUILD)/validation
VALIDATE_JOBS ?= 10
VALIDATE_REPLICATES ?= 100
VALIDATE_THIN ?= 10
VALIDATE_MINUTES ?= 0
VALIDATE_RUN = python3 tests/validation/coverage.py run --bin $(BUILD)/bin --replicates $(VALIDATE_REPLICATES) \
  --jobs $(VALIDATE_JOBS) --thin $(VALIDATE_THIN) --minutes $(VALIDATE_MINUTES)
validate: all
	rm -rf $(VALIDATE_DIR)/bp-dna $(VALIDATE_DIR)/catbp-dna
	@mkdir -p $(VALIDATE_DIR); status=0; \
	$(VALIDATE_RUN) --model bp --out $(VALIDATE_DIR)/bp-dna || status=1; \
	$(VALIDATE_RUN) --model catbp --cycles 500 --prior-thin 800 --out $(VALIDATE_DIR)/catbp-dna || status=1; \
	python3 tests/validation/coverage.py summarize --check $(VALIDATE_DIR)/bp-dna $(VALIDATE_DIR)/catbp-dna \
	  > $(VALIDATE_DIR)/table.md || status=1; \
	{ printf '\n### Coverage beside an exact sampler at the measured effective sizes\n\n'; \
	  python3 tests/validation/coverage.py mixing $(VALIDATE_DIR)/bp-dna $(VALIDATE_DIR)/catbp-dna; } \
	  >> $(VALIDATE_DIR)/table.md || status=1; \
	cat $(VALIDATE_DIR)/table.md; \
	echo "tables kept in $(VALIDATE_DIR)/table.md"; \
	exit $$status

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(INSTALL_BUILD)
