# Frerin Desktop: `make run` opens the application, `make test` runs every suite.
# Both install whatever is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
NATIVE_BUILD := build/native
# The relay and host unit suites and the fuzz targets, under ASan + UBSan, built with clang.
SANITIZE_BUILD := build/native-sanitize
FUZZ_SECONDS ?= 60
HOST_BIN := $(NATIVE_BUILD)/src/host/frerin-desktop

.PHONY: all deps web native native-host native-sanitize build run serve test fuzz bench clean

all: build

deps:
	@bash tools/install-deps.sh

web: deps
	npx vite build --logLevel warn

native: web
	cmake -S native -B $(NATIVE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(NATIVE_BUILD) -j $(JOBS)

native-sanitize: web
	cmake -S native -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DFRERIN_SANITIZE=ON -DFRERIN_FUZZ=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

build: native native-sanitize

# The window needs the host program alone: no unit tests, benches or second page build.
native-host: web
	cmake -S native -B $(NATIVE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(NATIVE_BUILD) -j $(JOBS) --target frerin-desktop

run: native-host
	@if [ -x "$(HOST_BIN)" ] && { [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; }; then \
		exec "$(HOST_BIN)"; \
	elif [ ! -x "$(HOST_BIN)" ]; then \
		echo "The desktop host is not built yet; serving the page instead (make serve)."; \
		exec node tools/page-server/serve.mjs --dist dist; \
	else \
		echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset), so the window cannot open."; \
		echo "Open the page in a browser instead: run 'make serve' and visit http://127.0.0.1:4173/"; \
		exit 1; \
	fi

serve: web
	node tools/page-server/serve.mjs --dist dist

test: build
	node tools/test-all.mjs

# Each fuzz target for FUZZ_SECONDS (default 60), two at a time (FUZZ_JOBS).
fuzz: native-sanitize
	node tools/fuzz.mjs --seconds $(FUZZ_SECONDS)

# Every bench runs, even after one fails; then the run fails naming each that failed
# (a bench the build should have made and did not counts as failed).
NATIVE_BENCHES := $(NATIVE_BUILD)/bench/frerin_relay_bench $(NATIVE_BUILD)/tests/host/frerin_host_bench
# The native benches are not in the default build (the tests need none of them).
NATIVE_BENCH_TARGETS := frerin_relay_bench frerin_host_bench frerin_host_bench_baseline
bench: build
	@failed=(); \
	cmake --build $(NATIVE_BUILD) -j $(JOBS) --target $(NATIVE_BENCH_TARGETS) || failed+=("the native bench build"); \
	for bench in tools/bench/*.mjs; do node "$$bench" || failed+=("$$bench"); done; \
	for bin in $(NATIVE_BENCHES); do \
		if [ -x "$$bin" ]; then "$$bin" || failed+=("$$bin"); else echo "$$bin: not built"; failed+=("$$bin"); fi; \
	done; \
	if [ $${#failed[@]} -gt 0 ]; then echo "Benches failed: $${failed[*]}"; exit 1; fi; \
	echo "Every bench passed."

clean:
	rm -rf build dist
