# Two set-up commands on a fresh Debian bookworm machine, as root: `make run` and `make test`.
# Each installs the Debian packages that are missing, configures, builds, then runs.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev \
            libsdl2-mixer-dev libmpg123-dev libjpeg-dev libpng-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev python3
ASSET_PACKAGES := librsvg2-bin imagemagick fonts-roboto festival festvox-ru espeak-ng sox libsox-fmt-mp3 lame mpg123 python3
BUILD ?= build
JOBS ?= $(shell nproc)

WEB_PACKAGES := emscripten cmake ninja-build dpkg-dev python3 nodejs fonttools
WEB_TEST_PACKAGES := chromium
WEB_BUILD ?= build-web

.PHONY: deps configure build app run test assets assets-deps bench screenshots soak fuzz deb deb-test format format-check lint clean web web-test

define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

configure: deps
	cmake --preset default -B $(BUILD)

# Everything: the app, the tests and the benchmarks.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The app alone, for running it: the tests and benchmarks are built by `test` and `bench`.
app: configure
	cmake --build $(BUILD) -j $(JOBS) --target rovnodukh-lite

run: app
	./$(BUILD)/rovnodukh-lite

# Builds everything, so a benchmark that no longer compiles fails the tests too.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	$(call install_missing,xvfb xauth time)
	cmake --build $(BUILD) -j $(JOBS) --target rovnodukh-lite benchmarks
	@# The window figures need a display: without one, a virtual one tall enough for 1440x3200.
	@if [ -z "$$DISPLAY" ] && command -v xvfb-run >/dev/null; then \
	  xvfb-run -a -s "-screen 0 1600x3500x24" ./$(BUILD)/benchmarks --benchmark_min_time=0.05; \
	else ./$(BUILD)/benchmarks --benchmark_min_time=0.05; fi

# The gallery of every screen in docs/screens/ (ImageMagick scales the pictures down).
screenshots: app
	$(call install_missing,imagemagick)
	bash tools/screenshots.sh

# Re-renders every image and narration from its source (the outputs are committed).
assets-deps:
	$(call install_missing,$(ASSET_PACKAGES))

assets: assets-deps
	bash tools/art/render.sh
	bash tools/art/render_icons.sh
	python3 tools/voice/narrate.py --all
	bash tools/voice/make_click.sh
	bash tools/web/icons.sh

# libFuzzer over the saved-card parser, the script reader, the MP3 header reader and the diary
# file's reader, a bounded number of runs each, or FUZZ_SECONDS seconds each when that is given;
# each prints its executions and executions per second.
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 1000000
FUZZ_SCRIPT_RUNS ?= 200000
FUZZ_MP3_RUNS ?= 2000000
FUZZ_DIARY_RUNS ?= 200000
FUZZ_WORKERS ?= 1
FUZZ_SECONDS ?=
fuzz: deps
	$(call install_missing,clang-14 libclang-rt-14-dev)
	cmake --preset fuzz -B $(FUZZ_BUILD)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_cardflags fuzz_script fuzz_mp3info fuzz_diary
	FUZZ_WORKERS=$(FUZZ_WORKERS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZ_BUILD) fuzz_cardflags $(FUZZ_RUNS) -max_len=256
	FUZZ_WORKERS=$(FUZZ_WORKERS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZ_BUILD) fuzz_script $(FUZZ_SCRIPT_RUNS) -max_len=1024
	FUZZ_WORKERS=$(FUZZ_WORKERS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZ_BUILD) fuzz_mp3info $(FUZZ_MP3_RUNS) -max_len=4096
	FUZZ_WORKERS=$(FUZZ_WORKERS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZ_BUILD) fuzz_diary $(FUZZ_DIARY_RUNS) -max_len=512

# The monkey in one run: SOAK_EVENTS events, or as many as SOAK_MINUTES minutes take when that is
# given; events per second and the peak memory. SOAK_SANITIZE=1 runs the AddressSanitizer +
# UndefinedBehaviorSanitizer build (build-asan/, LeakSanitizer on).
SOAK_EVENTS ?= 1000000
SOAK_MINUTES ?=
SOAK_SEED ?= 1
SOAK_SANITIZE ?=
SOAK_BUILD = $(if $(SOAK_SANITIZE),build-asan,$(BUILD))
soak: deps
	$(call install_missing,time)
	@if [ -n "$(SOAK_SANITIZE)" ]; then cmake --preset asan >/dev/null; else cmake --preset default -B $(BUILD) >/dev/null; fi
	cmake --build $(SOAK_BUILD) -j $(JOBS) --target rovnodukh-lite
	@export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/.ci/lsan.supp; \
	/usr/bin/time -v -o $(SOAK_BUILD)/soak.time ./$(SOAK_BUILD)/rovnodukh-lite --seed $(SOAK_SEED) \
	  $(if $(SOAK_MINUTES),--monkey 1000000000000 --monkey-minutes $(SOAK_MINUTES),--monkey $(SOAK_EVENTS)); \
	rc=$$?; \
	rss=$$(awk -F': ' '/Maximum resident set size/ {print $$2}' $(SOAK_BUILD)/soak.time); \
	awk -v r="$$rss" 'BEGIN {printf "soak: peak RSS %.1f MB\n", r / 1024}'; \
	exit $$rc

# The Debian package: the app alone, built with Debian's hardening flags, stripped, its library
# dependencies found by dpkg-shlibdeps; it looks for its assets only where it is installed.
DEB_BUILD ?= build-deb
DEB_PACKAGES := dpkg-dev file
DEB_TEST_PACKAGES := lintian desktop-file-utils appstream xvfb xauth x11-utils fonts-roboto-unhinted
deb: deps
	$(call install_missing,$(DEB_PACKAGES))
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS) -DNDEBUG" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  cmake --preset deb -B $(DEB_BUILD)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/*.deb

# Installs the package into this machine (root), runs it from outside the checkout with the
# checkout out of reach, in a window under Xvfb too, runs lintian, then removes it again.
deb-test: deb
	$(call install_missing,$(DEB_TEST_PACKAGES))
	bash dist/check_install.sh --deb $$(ls -t $(DEB_BUILD)/*.deb | head -1) .

# The house style (.clang-format) over every tracked C++ file; format-check changes nothing and
# fails on the first file that is not in it.
CLANG_FORMAT ?= clang-format-14
format:
	$(call install_missing,clang-format-14)
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) -i
format-check:
	$(call install_missing,clang-format-14)
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) --dry-run --Werror

# clang-tidy (.clang-tidy) in parallel and cppcheck over the sources; any finding fails.
lint: configure
	$(call install_missing,clang-tidy-14 cppcheck)
	bash tools/lint.sh $(BUILD) $(JOBS)


# The offline web app in $(WEB_BUILD)/site/: the static wasm libraries come from Debian's source
# packages, built once into a cache outside the tree (tools/web/libs.sh), then the app with emcc.
web: app
	$(call install_missing,$(WEB_PACKAGES))
	@prefix=$$(JOBS=$(JOBS) bash tools/web/libs.sh | tail -1) && \
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD)/cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DROVNODUKH_WEB_LIBS="$$prefix" \
	  "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch" >/dev/null && \
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD)/cmake -j $(JOBS) && \
	python3 tools/web/site.py $(CURDIR) $(WEB_BUILD)/cmake $(WEB_BUILD)/site $(BUILD)/rovnodukh-lite
	@# the project's own pages (privacy, help, about, the diary template) beside the app's page;
	@# none of their names is one of the app's own files
	@for f in site/*; do [ ! -e $(WEB_BUILD)/site/$${f#site/} ] || { echo "site/: $$f would replace the app's own file"; exit 1; }; done
	cp -R site/. $(WEB_BUILD)/site/

# Drives Debian's chromium through puppeteer-core (pinned in web/test/package-lock.json) over
# the site served on 127.0.0.1, at two phone sizes, and Lighthouse (pinned there too) over it;
# screenshots go to docs/screens/web/.
web-test: web
	$(call install_missing,$(WEB_TEST_PACKAGES))
	@# npm comes with a node from outside Debian; Debian's own only where there is none
	@command -v npm >/dev/null 2>&1 || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm; }
	cd web/test && { [ -d node_modules/puppeteer-core ] && [ -d node_modules/lighthouse ] && [ -d node_modules/axe-core ] || npm ci --no-audit --no-fund; }
	node web/test/run.js $(WEB_BUILD)/site $(BUILD)/rovnodukh-lite docs/screens/web
	node web/test/access.js $(WEB_BUILD)/site

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(DEB_BUILD) $(WEB_BUILD)
