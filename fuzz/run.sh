#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for a bounded time,
# in parallel; fails if any of them finds a crash, a leak or a broken
# property. Inputs go up to 300,000 bytes. Usage: fuzz/run.sh [SECONDS_PER_TARGET]
# (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Long inputs from the start, so that the long paths (the exports' 4 KiB
# stretches, the kernels' staged blocks) are reached within the run: a few
# made afresh from a fixed seed, of printable characters and of any bytes,
# shared by every target.
mkdir -p "$work/long"
python3 - "$work/long" <<'PYTHON'
import random, sys
rng = random.Random(1)
printable = bytes(range(0x21, 0x7F))
for size in (20000, 70000, 290000):
    with open(f"{sys.argv[1]}/long-{size}", "wb") as f:
        f.write(bytes(rng.choice(printable) for _ in range(size)))
    with open(f"{sys.argv[1]}/bytes-{size}", "wb") as f:
        f.write(bytes(rng.randrange(1, 256) for _ in range(size)))
PYTHON
pids=()
targets=(decode round_trip exports validate pieces)
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  # New inputs go to the scratch folder; the seed corpora stay as they are.
  ./build/fuzz/fuzz/vornak_fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
    -max_len=300000 -timeout=10 -artifact_prefix="$work/$target-" \
    "$work/$target" fuzz/corpus/"$target" "$work/long" > "$work/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    echo "fuzz $target: ${runs:-?} executions in ${seconds}s, no fault"
  else
    echo "fuzz $target: FAILED"
    tail -n 40 "$work/$target.log"
    for artifact in "$work/$target"-*; do
      [ -e "$artifact" ] && { echo "input ($artifact):"; od -c "$artifact" | head -n 20; }
    done
    status=1
  fi
done
exit $status
