# Set-up and everyday commands. `make run` builds the built-in run alone
# (kinsim_builtin: kinsim without its mechanism tool, a few seconds' build),
# runs the simulation with it in the current directory, then builds the
# whole program (kinsim and the libraries it links); `make` builds everything, tests included; `make test` installs
# what the tests need (when it can), builds everything, and runs every test,
# then again under AddressSanitizer and UBSan, and the threaded ones under
# ThreadSanitizer, each stage announced by a line of its own.

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
INSTALL_BUILD ?= build-install
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all build kinsim run plot test test-plain test-sanitize test-tsan deps bench clean repro install python

# The build tree $(BUILD) is configured with everything (tests too), so that
# the targets below share it; each builds only what it names. A tree that
# `make run` (or `make kinsim`) creates is configured for the programs alone
# (KINSIM_PROGRAM_ONLY=ON: the test and Python packages are not looked for);
# `make`, `make test` and `make python` switch that OFF again and reuse every
# object already built.
CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_ARGS)
CONFIGURE_ALL = cmake -S . -B $(BUILD) -DKINSIM_PROGRAM_ONLY=OFF $(CMAKE_ARGS)
CONFIGURE_PROGRAM = cmake -S . -B $(BUILD) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DKINSIM_PROGRAM_ONLY=ON) $(CMAKE_ARGS)

all: build

# Everything: the programs, the libraries, the Python module, the tests.
build:
	@scripts/install-deps build
	$(CONFIGURE_ALL)
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: kinsim and the libraries it links, no test.
kinsim:
	@scripts/install-deps build
	$(CONFIGURE_PROGRAM)
	cmake --build $(BUILD) -j $(JOBS) --target kinsim

# The run first, the rest of kinsim (run, check, sweep: most of the
# build) after it: a new clone's first output comes within seconds. The run
# is kinsim's own without arguments, byte for byte (tests/platform).
run:
	@scripts/install-deps build
	$(CONFIGURE_PROGRAM)
	cmake --build $(BUILD) -j $(JOBS) --target kinsim_builtin
	./$(BUILD)/kinsim_builtin
	@echo "make run: now building the rest of kinsim (kinsim run, check, sweep)"
	cmake --build $(BUILD) -j $(JOBS) --target kinsim

# The same program in its desktop window (needs a display).
.PHONY: run-window
run-window:
	@scripts/install-deps build
	@scripts/install-deps window
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target xkinsim
	./$(BUILD)/xkinsim

# The Python module kinsim in $(BUILD)/python (PYTHONPATH=$(BUILD)/python).
python:
	@scripts/install-deps build
	@scripts/install-deps python
	$(CONFIGURE_ALL)
	cmake --build $(BUILD) -j $(JOBS) --target kinsim_python

deps:
	@echo "make $@: the packages the tests need (scripts/install-deps all)"
	@scripts/install-deps all

# The integration library alone, installed as the CMake package odekit into
# $(PREFIX) (make install PREFIX=$$HOME/odekit): no tests, only the library's
# target, in a build tree of its own so that $(BUILD) keeps its tests.
install:
	cmake -S . -B $(INSTALL_BUILD) -DKINSIM_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target ode
	cmake --install $(INSTALL_BUILD) --prefix $(PREFIX)

# `make plot` draws the data file of the last `make run` into a PNG with
# gnuplot: A and C on the left axis, B on a logarithmic axis of its own on the
# right. The program's difdat.txt is made first when it is missing or older
# than the program (a run cut short may have left it); what is drawn is named
# with its age and its number of records.
PLOT_DATA ?= difdat.txt
PLOT_PNG  ?= difdat.png
KINSIM    ?= $(BUILD)/kinsim

plot:
	@command -v gnuplot >/dev/null || { echo "make plot: gnuplot is missing (scripts/install-deps plot installs it)" >&2; exit 1; }
	@if scripts/plot-data stale $(PLOT_DATA) $(KINSIM); then \
	  test -x $(KINSIM) || $(MAKE) kinsim; \
	  scripts/plot-data run $(PLOT_DATA) $(KINSIM); \
	fi
	@scripts/plot-data describe $(PLOT_DATA)
	gnuplot -c scripts/plot.gp $(PLOT_DATA) $(PLOT_PNG)
	@echo "wrote $(PLOT_PNG)"

# `make combustion-figures` draws the pictures of docs/combustion.md (the
# GRI-Mech 3.0 ignition delays against 1000/T, the hydrogen flame temperature
# against the equilibrium) from the shared mechanisms with kinsim and gnuplot.
COMBUSTION_DATA ?= ../shared/combustion

combustion-figures: kinsim
	@command -v gnuplot >/dev/null || { echo "make combustion-figures: gnuplot is missing (scripts/install-deps plot installs it)" >&2; exit 1; }
	combustion/scripts/ignition_figures.sh $(KINSIM) $(COMBUSTION_DATA) docs

.PHONY: combustion-figures

test: deps test-plain test-sanitize test-tsan

test-plain:
	@echo "make $@: the plain build ($(BUILD)) and every test"
	$(CONFIGURE_ALL)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Tests labelled "once" (whole-build comparisons, outside consumers) run in
# the plain build only.
test-sanitize:
	@echo "make $@: the ASan+UBSan build ($(ASAN_BUILD)) and its tests"
	cmake -S . -B $(ASAN_BUILD) -DKINSIM_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE once

# The tests labelled "tsan" (many solvers on many threads) under
# ThreadSanitizer; only their programs are built.
test-tsan:
	@echo "make $@: the ThreadSanitizer build ($(TSAN_BUILD)) and the tests labelled tsan"
	cmake -S . -B $(TSAN_BUILD) -DKINSIM_SANITIZE_THREAD=ON $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tsan_tests
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L tsan

# Builds with several compilers, levels and CPUs and compares every output
# byte for byte (also part of `make test`, as the ctest tests repro.*).
repro:
	@scripts/install-deps repro
	scripts/repro --jobs $(JOBS)

# Work-precision benchmarks against Boost.Odeint, GSL, and CVODE and ARKODE
# (built optimised from Debian's source package into the benchmark tree), in
# a Release build of their own; installs the benchmark libraries when it can. Prints the
# tables and writes docs/benchmarks.md and docs/benchmarks/*.png.
bench:
	@scripts/install-deps build
	@scripts/install-deps bench
	scripts/bench $(BENCH_BUILD) $(JOBS) $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target mech_bench
	taskset -c $$(($$(nproc --all) - 1)) ./$(BENCH_BUILD)/mech_bench --benchmark_repetitions=5 \
	    --benchmark_enable_random_interleaving=true
	@scripts/install-deps python
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kinsim_ensemble_bench kinsim_python
	PYTHONPATH=$(BENCH_BUILD)/python /usr/bin/python3 bench/ensembles/python_bench.py \
	    --cpp $(BENCH_BUILD)/kinsim_ensemble_bench --mechanisms examples/mechanisms

clean:
	rm -rf build-python $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(INSTALL_BUILD) build-repro
