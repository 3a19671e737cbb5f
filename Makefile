# Quillmoor: two commands matter, `make run` and `make test`. Each installs what is missing first.
SHELL := /bin/bash
ROOT := $(CURDIR)
BUILD := $(ROOT)/build
JOBS ?= 2
# Compiling uses every core; tests keep to JOBS at a time (the desktop tests each hold a display)
BUILD_JOBS ?= $(shell nproc 2>/dev/null || echo 2)

APT_PACKAGES := build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev \
  zlib1g-dev libgtest-dev libgmock-dev python3 python3-venv python3-aiohttp python3-pytest \
  chromium xvfb xauth x11-utils libxtst6 iproute2 imagemagick nodejs npm fonts-noto-color-emoji

VENV := .venv
PY := $(ROOT)/$(VENV)/bin/python

.PHONY: all deps apt-deps ui-deps py-deps build ui shell shell-asan release test test-shell test-shell-asan \
        test-release test-ui test-sim test-e2e test-contract run bench clean windows-deps shell-windows \
        wine-prefix test-windows

all: build

# ---- installing what is missing ---------------------------------------------------------------
apt-deps:
	@missing=$$(for p in $(APT_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then :; else missing=$$(echo $$missing | tr ' ' '\n' | grep -v -x -e nodejs -e npm | tr '\n' ' '); fi; \
	if [ -n "$$(echo $$missing)" ]; then \
	  echo "Installing Debian packages: $$missing"; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

# The Windows cross build: Debian's mingw-w64 (POSIX threads) and its zlib, Wine to run the tests,
# GoogleTest's sources to build it for Windows. No recommended packages: Wine's would pull in a
# whole desktop.
WINDOWS_APT_PACKAGES := g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 googletest nlohmann-json3-dev cmake \
  xvfb xauth
windows-deps:
	@missing=$$(for p in $(WINDOWS_APT_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$(echo $$missing)" ]; then \
	  echo "Installing Debian packages: $$missing"; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

ui/node_modules/.installed: ui/package.json ui/package-lock.json
	cd ui && npm ci --no-audit --no-fund
	touch $@

ui-deps: apt-deps ui/node_modules/.installed

$(VENV)/.installed:
	/usr/bin/python3 -m venv --system-site-packages $(VENV)
	# the stand-in is imported from the source tree, so no install step can go stale
	echo "$(ROOT)/service-sim" > "$$($(PY) -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')/quillmoor-service-sim.pth"
	touch $@

py-deps: apt-deps $(VENV)/.installed

deps: apt-deps ui-deps py-deps

# ---- building ---------------------------------------------------------------------------------
ui: ui-deps
	cd ui && npm run build

shell: apt-deps ui
	cmake -S shell -B $(BUILD)/shell -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMOOR_WERROR=ON \
	  -DQUILLMOOR_UI_DIST=$(ROOT)/ui/dist >/dev/null
	cmake --build $(BUILD)/shell -j $(BUILD_JOBS)

shell-asan: apt-deps
	cmake -S shell -B $(BUILD)/shell-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLMOOR_WERROR=ON -DQUILLMOOR_SANITIZE=ON \
	  -DQUILLMOOR_WINDOW=OFF >/dev/null
	cmake --build $(BUILD)/shell-asan -j $(BUILD_JOBS)

# The release configuration: optimised, and none of the development fallbacks (no Python but the
# bundled one, no development server, no web inspector). Only the program is built.
release: apt-deps ui
	cmake -S shell -B $(BUILD)/shell-release -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_DEV_BUILD=OFF \
	  -DQUILLMOOR_WERROR=ON -DQUILLMOOR_UI_DIST=$(ROOT)/ui/dist >/dev/null
	cmake --build $(BUILD)/shell-release -j $(BUILD_JOBS) --target tolve_desktop_next

# The shell's logic, the Windows platform layer and their tests, cross-built for Windows. The window
# host needs the WebView2 SDK, which is not here (see shell/README.md), so the program is not built.
WINDOWS_BUILD := $(BUILD)/shell-windows
shell-windows: windows-deps
	cmake -S shell -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/shell/cmake/mingw-w64.toolchain.cmake \
	  -DCMAKE_BUILD_TYPE=Debug -DQUILLMOOR_WERROR=ON -DQUILLMOOR_WINDOW=OFF >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(BUILD_JOBS)

build: shell py-deps

# ---- testing ----------------------------------------------------------------------------------
test-shell: shell
	cd $(BUILD)/shell && ctest --output-on-failure -j $(JOBS)

test-shell-asan: shell-asan
	cd $(BUILD)/shell-asan && ctest --output-on-failure -j $(JOBS) -LE desktop

test-release: release
	cd $(BUILD)/shell-release && ctest --output-on-failure -L release

# A throw-away Wine prefix under the build folder, made once without asking anything: no Mono or
# Gecko installers (the tests need neither), a time limit, and a second try from scratch.
WINE := /usr/lib/wine/wine64
WINESERVER := /usr/lib/wine/wineserver
WINE_ENV := WINEPREFIX=$(WINDOWS_BUILD)/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
$(WINDOWS_BUILD)/wineprefix/.ready: | windows-deps
	@for try in 1 2; do \
	  rm -rf $(WINDOWS_BUILD)/wineprefix; mkdir -p $(WINDOWS_BUILD); \
	  if $(WINE_ENV) timeout 300 $(WINE) wineboot -i </dev/null >/dev/null 2>&1 && \
	     $(WINE_ENV) timeout 60 $(WINESERVER) -w; then touch $@; exit 0; fi; \
	  $(WINE_ENV) $(WINESERVER) -k 2>/dev/null; echo "Making the Wine prefix failed (try $$try)"; \
	done; exit 1
wine-prefix: $(WINDOWS_BUILD)/wineprefix/.ready

# The Windows tests under Wine, on a virtual display (the single-instance and taskbar tests make
# windows). Wine's server and its system services are started first with their output elsewhere:
# started by a test, they would keep that test's output pipe open and ctest would wait for them
# until the time-out. Whatever the tests leave running in the prefix is ended with it.
test-windows: shell-windows wine-prefix
	cd $(WINDOWS_BUILD) && $(WINE_ENV) xvfb-run -a -s "-screen 0 1280x800x24" \
	  sh -c "$(WINESERVER) -p </dev/null >/dev/null 2>&1; $(WINE) wineboot </dev/null >/dev/null 2>&1; \
	         ctest --output-on-failure -j $(JOBS); rc=\$$?; $(WINESERVER) -k; exit \$$rc"

test-ui: ui-deps
	cd ui && npx vitest run

test-sim: py-deps
	cd service-sim && $(PY) -m pytest -q

test-e2e: ui py-deps
	cd ui && QUILLMOOR_SIM_PYTHON=$(PY) node e2e/run.mjs

test-contract: ui-deps py-deps
	cd ui && QUILLMOOR_SIM_PYTHON=$(PY) npx vitest run --config vitest.contract.config.ts

test: deps
	$(MAKE) -k test-shell test-shell-asan test-release test-windows test-ui test-sim test-e2e test-contract

# ---- running ----------------------------------------------------------------------------------
# Development data lives in the build folder, seeded with a few demo agents on the first run.
run: build
	@QUILLMOOR_DATA_DIR=$${QUILLMOOR_DATA_DIR:-$(BUILD)/dev-data} TOLVED_SEED_DEMO=$${TOLVED_SEED_DEMO:-1} \
	  scripts/run-desktop.sh $(BUILD)/shell

bench: build release
	@scripts/bench.sh

clean:
	rm -rf $(BUILD) ui/dist
