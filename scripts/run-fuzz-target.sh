#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on a fresh corpus seeded from the given folders
# (every file under them). A crash, leak or hang fails, and the input that caused it is printed.
set -uo pipefail
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fuzzer=$1 seconds=$2
shift 2
name=$(basename "$fuzzer")
work="$PWD/$name.run"
rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
n=0
for seeds in "$@"; do
  while IFS= read -r -d '' f; do
    cp "$f" "$work/corpus/seed$((n++))"
  done < <(find "$seeds" -type f \( -name '*.qvy' -o -name '*.txt' \) -print0)
done
echo "$name: $n seed files, ${seconds} s"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
rc=$?
tail -n 15 "$work/log"
if [ $rc -ne 0 ]; then
  echo "$name FAILED (exit $rc)"
  for a in "$work"/artifacts/*; do
    [ -f "$a" ] || continue
    echo "--- input $(basename "$a") ($(stat -c %s "$a") bytes), hex:"
    od -A x -t x1z -v "$a" | head -n 200
  done
  exit 1
fi
