#!/usr/bin/env bash
# Starts the desktop program from a shell build folder: `scripts/run-desktop.sh build/shell`.
#
# With a display it opens the window and runs until the window is closed. Without one it runs the
# program under a virtual display, saves a screenshot of the window to shots/ once the interface
# has had time to load, says where, and ends the program (which stops the service it started).
#
# Settings: QUILLMOOR_SHOT_DELAY (seconds before the screenshot, default 8). Anything the program
# itself reads (QUILLMOOR_DATA_DIR, QUILLMOOR_DEV_SERVER, QUILLMOOR_START_PAGE, …) passes through.
set -euo pipefail

build="${1:?usage: scripts/run-desktop.sh BUILD_FOLDER}"
program="$build/src/app/tolve_desktop_next"
if [[ ! -x "$program" ]]; then
  echo "run-desktop: $program is not built; run 'make build' first" >&2
  exit 1
fi

# WebKitGTK's sandbox and compositing need privileges a container or a virtual display lacks.
# Development runs only: the program never sets these itself.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export WEBKIT_DISABLE_COMPOSITING_MODE=1

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program"
fi

for tool in xvfb-run import xwininfo; do
  command -v "$tool" >/dev/null || { echo "run-desktop: no display and no $tool to make one" >&2; exit 1; }
done

mkdir -p shots
shot="$(pwd)/shots/desktop-$(date +%Y%m%d-%H%M%S).png"
delay="${QUILLMOOR_SHOT_DELAY:-8}"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  program=$1 shot=$2 delay=$3
  "$program" &
  pid=$!
  # The window appears once the service has been started or refused.
  for _ in $(seq 1 100); do
    if xwininfo -root -children 2>/dev/null | grep -q "\"Quillmoor\""; then break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  sleep "$delay"
  status=0
  if kill -0 "$pid" 2>/dev/null; then
    import -window root "$shot" || status=1
    kill -TERM "$pid"
  else
    echo "run-desktop: the program ended before its window could be captured" >&2
    status=1
  fi
  wait "$pid" || true
  exit $status
' run-desktop "$program" "$shot" "$delay"

echo "Screenshot of the window saved to $shot"
