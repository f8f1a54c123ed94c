#!/usr/bin/env bash
# Builds the benchmarks with release flags, runs them in one process and
# prints the ratios against OpenSSL's base64. Extra arguments go to the
# benchmark binary (for example --benchmark_filter=Export).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench > /dev/null
cmake --build --preset bench > /dev/null
# Repetitions run in random order and report medians, so that the machine's
# changes of speed during the run fall on every benchmark alike.
./build/bench/bench/vornak_bench --benchmark_min_time=0.1 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out=build/bench/results.json --benchmark_out_format=json "$@"
python3 bench/ratios.py build/bench/results.json
