#!/usr/bin/env bash
# Prints the figures we track: first-page JavaScript size, streaming store writes and render times.
# Figures only; nothing here passes or fails on a number.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== interface: first page JavaScript (gzip)"
(cd ui && node scripts/report-size.mjs)

echo "== desktop program: start-up, memory, size"
scripts/bench-start.sh

shopt -s nullglob
for bench in ui/bench/*.bench.mjs; do
  echo "== ${bench#ui/}"
  (cd ui && node "${bench#ui/}")
done
for bench in ui/bench/*.bench.ts ui/bench/*.bench.tsx; do
  echo "== ${bench#ui/}"
  (cd ui && npx vitest bench --run "${bench#ui/}" 2>&1 | grep -v '^$')
done
scripts/bench-stream.sh
