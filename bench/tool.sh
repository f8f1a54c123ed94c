#!/usr/bin/env bash
# The vornak tool against coreutils base64 on a generated file, as a user
# runs both: --whole in both directions, output to /dev/null, with elapsed
# time (median of ROUNDS, the commands taking turns) and peak resident memory
# (/usr/bin/time -f %M). Prints a Markdown table.
# Usage: bench/tool.sh [MIB] [ROUNDS] [TOOL OPTION]...
#   MIB     size of the random file (default 256)
#   ROUNDS  rounds of each command (default 5)
# The tool is build/release/cli/vornak, built first; set VORNAK to use another.
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-256}
rounds=${2:-5}
shift $(($# < 2 ? $# : 2))
if [ -z "${VORNAK:-}" ]; then
  cmake --preset release > /dev/null
  cmake --build --preset release --target vornak_cli > /dev/null
  VORNAK=build/release/cli/vornak
fi
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c "${mib}M" /dev/urandom > "$work/plain"
base64 -w0 < "$work/plain" > "$work/plain.b64"
"$VORNAK" encode --whole "$@" < "$work/plain" > "$work/plain.vk"

# Both tools read back exactly what they wrote, through pipes too.
"$VORNAK" decode --whole "$@" < "$work/plain.vk" | cmp -s - "$work/plain" ||
  { echo "vornak: the round trip changed the file"; exit 1; }
"$VORNAK" encode --whole "$@" < "$work/plain" | "$VORNAK" decode --whole "$@" |
  cmp -s - "$work/plain" || { echo "vornak: the round trip through pipes changed the file"; exit 1; }

commands=(
  "base64 -w0 < plain"
  "vornak encode --whole < plain"
  "base64 -d < plain.b64"
  "vornak decode --whole < plain.vk"
)
# Command i under /usr/bin/time, its peak memory into $work/memory.
run() {
  local measure=(/usr/bin/time -f %M -o "$work/memory")
  case $1 in
    0) "${measure[@]}" base64 -w0 < "$work/plain" ;;
    1) "${measure[@]}" "$VORNAK" encode --whole "${@:2}" < "$work/plain" ;;
    2) "${measure[@]}" base64 -d < "$work/plain.b64" ;;
    3) "${measure[@]}" "$VORNAK" decode --whole "${@:2}" < "$work/plain.vk" ;;
  esac
}

TIMEFORMAT=%R
for ((round = 0; round < rounds; ++round)); do
  for i in 0 1 2 3; do
    { time run $i "$@" > /dev/null; } 2>> "$work/times.$i"
    cat "$work/memory" >> "$work/memories.$i"
  done
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "$mib MiB of random bytes, output to /dev/null, median of $rounds rounds;" \
     "$(nproc) processors; vornak options: ${*:-none}"
echo
echo "| command | time | speed vs base64 | peak memory |"
echo "|---|---|---|---|"
for i in 0 1 2 3; do
  t=$(median "$work/times.$i")
  base=$(median "$work/times.$((i / 2 * 2))")
  kib=$(sort -n "$work/memories.$i" | tail -1)
  ratio=$(awk -v b="$base" -v t="$t" 'BEGIN { printf "%.1f×", b / t }')
  [ $((i % 2)) -eq 0 ] && ratio=1×
  printf '| `%s` | %.3f s | %s | %.1f MiB |\n' "${commands[$i]}" "$t" "$ratio" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
done
