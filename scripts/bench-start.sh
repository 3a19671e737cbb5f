#!/usr/bin/env bash
# Start-up, memory and size figures of the desktop program, each beside its reference.
# Run by scripts/bench.sh after `make build release`; settings: BENCH_RUNS (default 7),
# BENCH_REPLIES (default 1000).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/shell
release=build/shell-release/src/app/tolve_desktop_next
python=.venv/bin/python
[[ -x "$python" ]] || python=/usr/bin/python3

"$python" shell/bench/start_bench.py "$build/src/app/tolve_desktop_next" "$build/bench/quillmoor_bare_window" \
  service-sim --runs "${BENCH_RUNS:-7}" --replies "${BENCH_REPLIES:-1000}"

echo "size (the release program, stripped; goal ≤ 5 MB)"
if [[ -x "$release" ]]; then
  stripped=$(mktemp)
  trap 'rm -f "$stripped"' EXIT
  strip -o "$stripped" "$release"
  bytes=$(stat -c %s "$stripped")
  awk -v b="$bytes" 'BEGIN { printf "%-34s%24.2f%24.2f%10.2f\n", "size.program-stripped-MB", b / 1048576, 5, b / 1048576 / 5 }'
else
  echo "  $release is not built; run 'make release' first"
fi
