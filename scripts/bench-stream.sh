#!/usr/bin/env bash
# Streaming and long-chat figures: in Chromium (ui/bench/chat.browser.mjs), then streaming in the
# real WebKitGTK window (scripts/bench-stream-desktop.py). Needs `make build` first. Extra
# arguments (--smoke, --json) go to both. Figures only; nothing here passes or fails on a number.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== chat in Chromium: streaming into 200 messages, a 5,000-message chat"
(cd ui && node bench/chat.browser.mjs "$@")
echo "== chat in the desktop window (WebKitGTK): streaming into 200 messages"
/usr/bin/python3 scripts/bench-stream-desktop.py build/shell/src/app/tolve_desktop_next service-sim "$@"
