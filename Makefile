# Orna art pack viewer: build, run and test.
#   make            build everything into build/ (programs in build/bin/)
#   make run        build and start the viewer
#   make test       install what is missing, build from nothing, run every test
#                   (the web page's in headless Chromium and Firefox ESR too, then
#                   the Debian packages': make test-package), then fuzz the module
#                   loader and player for FUZZ_TEST_SECONDS
#   make test-asan  the test suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   make test-tsan  the player's thread tests under ThreadSanitizer
#   make fuzz SECONDS=N   run the four fuzz targets (the module harness, the
#                   loader alone, operation sequences, the pack's pictures and
#                   resource pack) for N seconds in all
#   make install PREFIX=DIR   build, then install the viewer and the tools under DIR
#                   (default /usr/local): bin/, share/applications, share/icons, share/man
#   make bench      render-speed benchmarks, ours against the peers: in-process
#                   (PEER_SECONDS of music each), then the shipped xm-render as a
#                   whole process (PROCESS_SECONDS, PROCESS_RUNS runs each); a
#                   pull-mode program against xm-render (PULL_SECONDS of the
#                   tune, PROCESS_RUNS runs: time, peak memory); song
#                   contexts side by side (the memory of each once open;
#                   CONTEXT_SECONDS of music on one thread against two,
#                   best of CONTEXT_RUNS); the
#                   code size of the player library in the i686 Windows build,
#                   normal and size (-DORNA_SMALL=ON) builds; the channel update's
#                   share of xm-render's time on the three modules with the most
#                   channel updates per second (perf); the time orna-pack takes to
#                   make the built-in pack's three viewers, Linux, Windows and the
#                   page (PROCESS_RUNS runs); then the web page in headless
#                   Chromium and Firefox ESR (WEB_RUNS loads from a host with the isolation
#                   headers, from a plain host and from the cache; the CPU over
#                   WEB_CPU_SECONDS of playing)
#   make windows    the Windows executables, build-windows/orna-viewer.exe (32-bit)
#                   and build-windows/orna-viewer64.exe (64-bit)
#   make test-windows     run them under Wine and check them (the 32-bit one only
#                   where the host can execute 32-bit programs), as unpacked
#                   from the Windows zip
#   make web        the viewer as a web page: the static folder build-web/ (upload
#                   all of it to any static host)
#   make run-web    build it and serve it on 127.0.0.1 (prints the URL)
#   make package    the packages people install, into dist/: the Debian packages
#                   (orna-viewer, orna-tools, liborna-player1, liborna-player-dev),
#                   the Windows zip, the web page's zip and orna-pack with the three
#                   viewers it builds on (orna-VERSION-pack-linux.tar.gz)
#   make package-deb      the Debian packages alone, into dist/
#   make test-package     build the Debian packages twice and compare them, lintian,
#                   then (as root) install, run, purge and compare the file lists;
#                   part of make test

BUILD ?= build
SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 60
PREFIX ?= /usr/local
PEER_SECONDS ?= 120
PROCESS_SECONDS ?= 600
PROCESS_RUNS ?= 5
WEB_RUNS ?= 5
WEB_CPU_SECONDS ?= 10
PULL_SECONDS ?= 6000
CONTEXT_SECONDS ?= 3600
CONTEXT_RUNS ?= 3
# The shipped programs are built for speed (-O3).
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
DEPS = scripts/install-deps.sh

.PHONY: all deps configure run install test test-asan test-tsan fuzz bench windows test-windows web run-web \
	package package-deb test-package clean

all: deps configure
	cmake --build $(BUILD)

deps:
	@$(DEPS) build

configure:
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

run: all
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	    echo "orna-viewer: no display (DISPLAY is not set); start it from a desktop session"; exit 1; fi
	./$(BUILD)/bin/orna-viewer

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

test:
	@$(DEPS) build test fuzz web
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j2
	@$(MAKE) --no-print-directory web
	tests/web_page.sh $(WEB_DIR) $(BUILD) build-wasm/orna-viewer-page
	@$(MAKE) --no-print-directory test-package
	@if fuzz/available.sh; then $(MAKE) --no-print-directory fuzz SECONDS=$(FUZZ_TEST_SECONDS); \
	else echo "fuzz: clang with libFuzzer is not available; the bounded fuzz run is skipped"; fi

test-asan:
	@$(DEPS) build test
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORNA_SANITIZE=ON >/dev/null
	cmake --build build-asan -j2
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan_suppressions.txt \
	    UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2

test-tsan:
	@$(DEPS) build test
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORNA_TSAN=ON >/dev/null
	cmake --build build-tsan -j2 --target player_tests robustness_tests
	@# Player.ThousandStartStopCycles counts threads from before the first start, and the
	@# sanitizer's own thread starts with the first one; RobustnessSoak covers those cycles.
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j2 -R '^(Player|Pull|Context|SongApi|RobustnessSoak)\.' \
	    -E '^Player\.ThousandStartStopCycles$$'

# The four fuzz targets share SECONDS: a quarter each to the loader alone, to
# the operation sequences and to the pack's pictures and resource pack, the
# rest (at least a second) to the module harness.
FUZZ_QUARTER = $(shell echo $$(( ($(SECONDS) + 3) / 4 )))
FUZZ_REST = $(shell r=$$(( $(SECONDS) - 3 * (($(SECONDS) + 3) / 4) )); [ $$r -gt 0 ] || r=1; echo $$r)
fuzz:
	@$(DEPS) build fuzz
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNA_FUZZ=ON -DORNA_TESTS=OFF \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build build-fuzz -j2 --target module_fuzzer loader_fuzzer operations_fuzzer pack_fuzzer
	fuzz/run.sh build-fuzz/bin/loader_fuzzer $(FUZZ_QUARTER)
	fuzz/run.sh build-fuzz/bin/operations_fuzzer $(FUZZ_QUARTER)
	fuzz/run.sh build-fuzz/bin/pack_fuzzer $(FUZZ_QUARTER)
	fuzz/run.sh build-fuzz/bin/module_fuzzer $(FUZZ_REST)

bench:
	@$(DEPS) build bench web
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) --target xm-render
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORNA_BENCH=ON -DORNA_TESTS=OFF >/dev/null
	cmake --build build-bench
	bench/run.sh build-bench $(PEER_SECONDS) $(BUILD)/bin/xm-render $(PROCESS_SECONDS) $(PROCESS_RUNS)
	@echo
	build-bench/bin/pull_bench assets/tune.xm $(PULL_SECONDS) $(BUILD)/bin/xm-render $(PROCESS_RUNS)
	@echo
	build-bench/bin/context_bench $(CONTEXT_SECONDS) $(CONTEXT_RUNS)
	bench/library_size.sh
	@echo
	bench/update_share.sh $(BUILD)/bin/xm-render $(BUILD)/bin/xm-info
	@echo
	cmake --build $(BUILD) --target orna-pack orna-viewer
	@$(MAKE) --no-print-directory web
	@$(MAKE) --no-print-directory windows >/dev/null
	bench/pack_time.sh $(BUILD)/bin $(BUILD)/assets assets/tune.xm $(PROCESS_RUNS) build-windows/orna-viewer.exe \
	    build-wasm/orna-viewer-page
	bench/web_page.sh $(WEB_DIR) build-bench/web-driver $(WEB_RUNS) $(WEB_CPU_SECONDS)

windows:
	@$(DEPS) build test windows
	scripts/build-windows.sh

# The checks run on the programs and libraries unpacked from the Windows zip.
test-windows: windows
	tests/windows/test-windows.sh "$$(scripts/package-zips.sh windows build-windows/zip)"

# The page is built by emscripten in build-wasm/ into the static folder build-web/.
WEB_DIR = build-web
web:
	@$(DEPS) web
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DORNA_WEB_DIR=$(CURDIR)/$(WEB_DIR) >/dev/null
	NODE_PATH=/usr/share/nodejs cmake --build build-wasm -j2

run-web: web
	scripts/serve-web.py $(WEB_DIR)

# The packages people install, into dist/. The Debian packages are built from
# a copy of the tree in build-deb/ (scripts/build-debs.sh).
DIST = dist
package-deb:
	@$(DEPS) build package
	scripts/build-debs.sh build-deb/dist >/dev/null
	@mkdir -p $(DIST) && rm -f $(DIST)/*.deb && cp build-deb/dist/*.deb $(DIST)/
	@ls -l $(DIST)/*.deb

package: package-deb windows web all
	@scripts/package-zips.sh windows $(DIST) >/dev/null
	@scripts/package-zips.sh web $(DIST) >/dev/null
	@scripts/package-zips.sh pack $(DIST) >/dev/null
	@ls -l $(DIST)

test-package: package-deb
	@$(DEPS) build test package
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) --target xm-render screen-check orna_assets
	tests/package_check.sh $(BUILD) $(DIST)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-bench build-windows build-wasm build-deb $(WEB_DIR) $(DIST)
