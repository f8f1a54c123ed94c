#!/usr/bin/env bash
# The tool keeps its memory bounded: a random file of MIB MiB is encoded and
# decoded with --whole (from files and through pipes), and so are its bytes
# as one line in line mode; each run's peak resident memory (/usr/bin/time
# -f %M) must stay within LIMIT MiB, and the round trips must give the
# input back.
# Usage: tests/tool_memory.sh TOOL [MIB] [LIMIT]   (defaults 256 and 32)
set -euo pipefail
tool=$1
mib=${2:-256}
limit=${3:-32}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c "${mib}M" /dev/urandom > "$work/plain"

peak() {  # peak() NAME COMMAND...: runs it, records its peak in KiB
  local name=$1
  shift
  /usr/bin/time -f %M -o "$work/$name.kib" "$@"
}
peak encode "$tool" encode --whole --input "$work/plain" > "$work/plain.vk"
peak decode "$tool" decode --whole --input "$work/plain.vk" > "$work/back"
cmp "$work/plain" "$work/back"
peak encode-pipe "$tool" encode --whole < "$work/plain" |
  peak decode-pipe "$tool" decode --whole | cmp - "$work/plain"

# One line of MIB MiB at most: the file without its LF bytes.
tr -d '\n' < "$work/plain" > "$work/line"
peak encode-line "$tool" encode --input "$work/line" > "$work/line.vk"
peak decode-line "$tool" decode < "$work/line.vk" > "$work/back"
printf '\n' | cat "$work/line" - | cmp - "$work/back"

status=0
for name in encode decode encode-pipe decode-pipe encode-line decode-line; do
  kib=$(cat "$work/$name.kib")
  echo "$name: $((kib / 1024)) MiB peak for $mib MiB"
  if [ "$kib" -gt $((limit * 1024)) ]; then
    echo "$name: more than $limit MiB"
    status=1
  fi
done
exit $status
