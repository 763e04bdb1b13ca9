#!/usr/bin/env bash
# Runs every fuzz target of a build folder for the given number of seconds.
set -euo pipefail
dir=${1:-build-fuzz}
secs=${2:-20}
for t in "$dir"/fuzz/*_fuzz; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="$(dirname "$0")/seeds/${name%_fuzz}"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $name for ${secs}s"
  "$t" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 3
done
