#!/bin/sh
# Runs bench_base64 and times `base64 -d` over the same data in the same run, then prints
# each decoder's speed per byte of input as a ratio to the plain table decoder and to
# `base64 -d`.
#
#   bench/base64/compare_with_coreutils.sh [path/to/bench_base64]
set -eu

bench=${1:-build/bench/base64/bench_base64}
[ -x "$bench" ] || { echo "bench_base64 not found at $bench (pass its path)" >&2; exit 1; }
command -v base64 >/dev/null || { echo "base64 (coreutils) is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed to read the benchmark output" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$bench" --write-data "$work/data.b64"
bytes=$(wc -c <"$work/data.b64")

# Best of five runs of `base64 -d`, in nanoseconds.
best=
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  base64 -d "$work/data.b64" >/dev/null
  took=$(( $(date +%s%N) - start ))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
done

"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/bench.json"

python3 - "$work/bench.json" "$bytes" "$best" <<'PY'
import json, sys
results, size, coreutils_ns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
speeds = {}
for b in json.load(open(results))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        speeds[b["run_name"]] = b["bytes_per_second"]
coreutils = size / (coreutils_ns / 1e9)
plain = speeds["PlainTableDecoder"]
print(f"{'decoder':<20}{'MB/s of input':>15}{'vs plain table':>16}{'vs base64 -d':>14}")
for name, speed in list(speeds.items()) + [("base64 -d", coreutils)]:
    print(f"{name:<20}{speed / 1e6:>15.0f}{speed / plain:>16.2f}{speed / coreutils:>14.2f}")
PY
