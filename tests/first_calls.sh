#!/usr/bin/env bash
# Runs first_calls (HOST) PROCESSES times under each kernel that KERNELS
# names, each process with a fresh copy of LIBRARY, so that every one starts
# cold: an empty symbol table, no kernel chosen, threads that never drew.
# Usage: tests/first_calls.sh HOST LIBRARY PROCESSES [KERNELS...]
set -euo pipefail
host=$1
library=$2
processes=$3
shift 3
kernels=${*:-scalar sse41 avx2 avx512 neon}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for kernel in $kernels; do
  failed=0
  for ((i = 0; i < processes; ++i)); do
    cp "$library" "$work/copy$i.so"
    if ! VORNAK_KERNEL=$kernel "$host" "$work/copy$i.so" >> "$work/$kernel.log" 2>&1; then
      failed=$((failed + 1))
    fi
    rm -f "$work/copy$i.so"
  done
  echo "$kernel (or the library's choice where this processor lacks it):" \
       "$processes processes, $failed failed"
  if [ "$failed" -gt 0 ]; then
    head -5 "$work/$kernel.log"
    status=1
  fi
done
exit $status
