# The README's commands: `make run` and `make test`. Every target first makes sure the dependencies are in place.
SHELL := /bin/bash
.DEFAULT_GOAL := build

BUILD_DIR := build
DIST_DIR := packages/desktop/dist
DEPS_STAMP := $(BUILD_DIR)/.deps-stamp
PAGE_STAMP := $(DIST_DIR)/index.html
# This is the test build (`make test` runs it): it carries the host's --automation switch; see CMakeLists.txt.
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERSARI_AUTOMATION=ON $(if $(CI),-DVERSARI_WERROR=ON)

# The page is rebuilt only when one of its sources changes.
PAGE_SOURCES := $(shell find packages/core/src packages/desktop/web packages/desktop/framework/ts \
	-type f -not -path '*/node_modules/*' -not -name '*.test.ts' -not -name '*.test.tsx' 2>/dev/null)

.PHONY: deps build page host licenses run test lint bench clean format

# A stamp of the package lists: a ready machine does not reinstall.
$(DEPS_STAMP): scripts/install-deps package.json package-lock.json $(wildcard packages/*/package.json packages/desktop/*/package.json)
	scripts/install-deps
	@mkdir -p $(BUILD_DIR) && touch $@

deps: $(DEPS_STAMP)

$(PAGE_STAMP): $(DEPS_STAMP) $(PAGE_SOURCES)
	npm run build --silent -w @versari/web

page: $(PAGE_STAMP)

$(BUILD_DIR)/build.ninja: $(DEPS_STAMP) CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

host: $(BUILD_DIR)/build.ninja $(PAGE_STAMP)
	cmake --build $(BUILD_DIR)

# The licences of what the page, the service and the host ship, for the service's licenses.list. The page's
# build lists its packages; a page built before it did is built again.
PAGE_PACKAGES := $(BUILD_DIR)/page-packages.json
$(PAGE_PACKAGES): $(PAGE_STAMP)
	@test -f $@ || npm run build --silent -w @versari/web

licenses: host $(PAGE_PACKAGES)
	scripts/gen-licenses

build: page host licenses

run: build
	scripts/run

lint: deps
	scripts/lint

test: lint build
	scripts/test

bench: build
	scripts/bench

format: deps
	node_modules/.bin/prettier --write --log-level warn .
	git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(DIST_DIR)

.PHONY: bench-live
# Live transcription: end-of-speech delay, CPU per second of audio and ring drops (needs the fixtures).
bench-live: build
	build/packages/desktop/host/bench_live

.PHONY: bench-transcription
bench-transcription: build
	build/packages/desktop/host/bench_transcription

.PHONY: bench-models
# The model digest pass and a loopback download of the largest model's size, with its progress reports.
bench-models: build
	build/packages/desktop/host/bench_models

.PHONY: bench-clip
# Reading and resampling a long clip, save_audio_temp through the page bridge, a clip transcription.
bench-clip: build
	xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/packages/desktop/host/bench_clip

.PHONY: run-loopback-models
# make run, with model downloads served by a loopback repository (the test model as Tiny).
run-loopback-models: build
	scripts/run-loopback-models

.PHONY: bench-migration
# One legacy migration pass (read and quarantine write) over 5,000 dirty rows and entries, in Debian's chromium.
bench-migration: build
	node_modules/.bin/tsx packages/desktop/web/bench/migration.ts

.PHONY: bench-project-file
# Building a project file just under its 250 MiB cap and parsing it back, in Debian's chromium (15 s each).
bench-project-file: deps
	node_modules/.bin/tsx packages/desktop/web/bench/project-file.ts

.PHONY: bench-import
# The document importer in Debian's chromium: the recognition engine's first start, a two-line PNG recognised and
# a 200-page text PDF read.
bench-import: deps
	node_modules/.bin/tsx packages/desktop/web/bench/import.ts

.PHONY: bench-sync
# Song sync in Debian's chromium on its IndexedDB against the stand-in service: a save with 1,000 entries queued
# against one with an empty outbox, and a push and full pulls of 1,000 songs.
bench-sync: deps
	node_modules/.bin/tsx packages/core/bench/sync.ts

.PHONY: bench-editor
# Keystroke latency of the lyrics editor on songs of 100, 500 and 2,000 lines, in Debian's chromium (builds its own
# test page); LINES=500 or LINES=100,2000 runs only those sizes.
bench-editor: deps
	node_modules/.bin/tsx packages/desktop/web/bench/editor-keystrokes.ts $(if $(LINES),--lines=$(LINES))

.PHONY: bench-sync-cycles
# 1,000 random cycles of edits, lost connection, reloads and closed windows over two pages of Debian's chromium on
# one account of the local service (fixed seed); prints the edits missing afterwards (builds its own test page).
bench-sync-cycles: deps
	node_modules/.bin/tsx packages/core/bench/sync-cycles.ts

.PHONY: bench-metronome
# Metronome onsets against their scheduled times over 60 s per case, the real engine and sink rendered offline in
# Debian's chromium, also with timers up to 70 and 150 ms late (builds its own test page).
bench-metronome: deps
	node_modules/.bin/tsx packages/desktop/web/bench/metronome-timing.ts

.PHONY: bench-service
# The local service under load on loopback: mixed batches from 50 clients, then push-and-pull saturation at 50 and
# 200 clients with the service's CPU per round and the latency percentiles.
bench-service: deps
	node_modules/.bin/tsx packages/service/src/bench/load.ts

.PHONY: bench-words
# The word tools on the local service: 8 clients at once over 1,000 frequent words (fixed seed), latency per
# procedure, and how soon the word data is read; then with the service on two processors.
bench-words: deps
	node_modules/.bin/tsx packages/service/src/bench/words.ts

.PHONY: tsan
TSAN_DIR := build-tsan
TSAN_TESTS := test_fw_runtime test_fw_ipc test_fw_window test_pipeline test_session test_transcription_commands \
	test_live_page test_desktop_commands_window test_model_download
# The runtime, transcription, session and window suites with ThreadSanitizer (our own code instrumented), in
# build-tsan/; any report fails it. Not part of `make test`: it is a second build.
tsan: $(DEPS_STAMP) $(PAGE_STAMP)
	cmake -S . -B $(TSAN_DIR) -G Ninja $(CMAKE_FLAGS) -DVERSARI_TSAN=ON
	cmake --build $(TSAN_DIR) --target $(TSAN_TESTS)
	scripts/tsan
