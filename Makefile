# Thin wrappers over CMake + Ninja. `make run` and `make test` do all set-up
# on a fresh Debian 12 machine (packages, configure, build).

BUILD_DIR   ?= build
BUILD_TYPE  ?= Debug
JOBS        ?= $(shell nproc)
# CI builds a clean clone without a compiler cache and never reads a debugger's
# output: without debug information the objects are a fifth of the size, which
# saves a tenth of the compile time and most of the link time.
CI_FLAGS    := $(if $(CI),-DCMAKE_CXX_FLAGS_DEBUG=-g0 -DCMAKE_C_FLAGS_DEBUG=-g0,)
CMAKE_FLAGS ?=


.PHONY: all deps configure build run release install deb test bench fuzz test-asan test-tsan render-samples clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CI_FLAGS) $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/trovelander

# `make install` puts an optimised build of the programs (no tests) under
# PREFIX, or under DESTDIR/PREFIX to stage it; `make deb` packs the same build
# into build-release/trovelander_<version>_<arch>.deb for the prefix /usr,
# its dependencies declared (`apt install ./build-release/trovelander_*.deb`).
PREFIX      ?= /usr/local
RELEASE_DIR ?= build-release

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVE_BUILD_TESTS=OFF $(CMAKE_FLAGS)

release: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

deb: release
	@bash scripts/install-deps.sh --deb
	cd $(RELEASE_DIR) && cpack -G DEB

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR) $(JOBS)

# Benchmarks are measured on an optimised build of their own; never part of `make test`.
# Google Benchmark itself is built optimised beside them (scripts/bench-lib.sh).
bench: deps
	@gb=$$(bash scripts/bench-lib.sh build-bench/_benchmark); \
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVE_BUILD_TESTS=OFF -DTROVE_BUILD_BENCH=ON \
	  $${gb:+-Dbenchmark_DIR=$$gb}
	cmake --build build-bench -j $(JOBS)
	@bash scripts/run-bench.sh build-bench

# libFuzzer runs, FUZZ_SECONDS each (60 s by default), one process each: the
# stored item-ID list text form, the DWG preview reader, the ini engine, the
# language files, desktop entries, mimeapps.list, FTP listings and replies,
# archive entry paths, text lines with their character sets and code pages,
# RTF, QOI pictures, PE version resources, .trashinfo files, the mount table,
# the code view's lexer files, the viewer link's frames, the single-instance
# hand-over, pasted file lists, search criteria files and playlists. FUZZ_TARGETS picks
# some of them. Built with address+undefined sanitizers, so a read out of
# bounds is found and not only a crash; a single allocation over 256 MB
# counts as a fault. Our libraries are instrumented for coverage too, not
# only the harness. Each run starts from the seeds in fuzz/corpus/<target>
# (findings of earlier runs among them); what it adds goes to
# build-fuzz/corpus/<target>.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= fuzz_pidl_text fuzz_dwg_preview fuzz_ini fuzz_lang fuzz_desktop_entry fuzz_mimeapps \
	fuzz_ftp fuzz_archive_path fuzz_text_lines fuzz_rtf fuzz_qoi fuzz_version_info \
	fuzz_trashinfo fuzz_mounts fuzz_lexer_props fuzz_viewer_ipc fuzz_single_inst fuzz_clipboard \
	fuzz_search_criteria fuzz_playlist
fuzz:
	@bash scripts/install-deps.sh --fuzz
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVE_BUILD_TESTS=OFF -DTROVE_BUILD_FUZZ=ON -DTROVE_SANITIZE=address
	cmake --build build-fuzz -j $(JOBS) $(addprefix --target ,$(FUZZ_TARGETS))
	@bash scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Sanitizer runs: address+undefined, and thread. Not part of `make test`.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVE_SANITIZE=address
	cmake --build build-asan -j $(JOBS)
	@bash scripts/run-tests.sh build-asan $(JOBS)

test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVE_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	@bash scripts/run-tests.sh build-tsan $(JOBS)

# Sample pictures of the desktop alerts and the hint window, drawn by real
# X11 windows on a virtual screen and grabbed from it: $(BUILD_DIR)/render/*.png
render-samples: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target trove_render_samples trove_panel_demo trove_main_window_demo trove_dialogs_demo
	xvfb-run -a -s "-screen 0 1280x800x24" $(BUILD_DIR)/tests/render/trove_render_samples $(BUILD_DIR)/render
	xvfb-run -a -s "-screen 0 1280x800x24" $(BUILD_DIR)/tests/render/trove_panel_demo $(BUILD_DIR)/render
	xvfb-run -a -s "-screen 0 1280x800x24" $(BUILD_DIR)/tests/render/trove_main_window_demo $(BUILD_DIR)/render
	xvfb-run -a -s "-screen 0 1600x1000x24" $(BUILD_DIR)/tests/render/trove_dialogs_demo $(BUILD_DIR)/render

clean:
	rm -rf build build-bench build-asan build-tsan build-fuzz $(RELEASE_DIR)
