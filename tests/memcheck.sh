#!/usr/bin/env bash
# valgrind memcheck over the release build: the host test of the shared
# library, the cipher's tests and the tool on good and bad input. Fails on
# any invalid read or write, use of uninitialised memory, or leak.
# Usage: tests/memcheck.sh [BUILD_DIR]   (default build/release, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
[ -x "$build/tests/vornak_module_host_test" ] || { echo "build $build first"; exit 1; }

# tests/memcheck.supp names the loads that read past a NUL on purpose, by
# the function that makes them; without chasing into callees, valgrind
# reports each access at its own function, so that the name matches.
memcheck=(valgrind --quiet --error-exitcode=99 --suppressions=tests/memcheck.supp
          --vex-guest-chase=no --leak-check=full --show-leak-kinds=definite,indirect
          --errors-for-leak-kinds=definite,indirect --track-origins=yes)

echo "-- host test of libvornak.so"
# Death tests fork and cap the address space, which valgrind cannot follow.
"${memcheck[@]}" "$build/tests/vornak_module_host_test" --gtest_filter=-*Exhausted* --gtest_brief=1

echo "-- cipher tests (every kernel this CPU runs)"
"${memcheck[@]}" "$build/tests/vornak_crypto_test" --gtest_brief=1

echo "-- the tool"
tool=$build/cli/vornak
sample=$(mktemp)
trap 'rm -f "$sample" "$sample".*' EXIT
head -c 200000 /dev/urandom > "$sample"
"${memcheck[@]}" "$tool" encode --whole --input "$sample" > "$sample.txt"
"${memcheck[@]}" "$tool" decode --whole --input "$sample.txt" > "$sample.back"
cmp "$sample" "$sample.back"
# Longer than a few blocks, on three threads.
head -c 3000000 /dev/urandom > "$sample.long"
"${memcheck[@]}" "$tool" encode --whole -T3 --input "$sample.long" > "$sample.long.txt"
"${memcheck[@]}" "$tool" decode --whole -T3 --input "$sample.long.txt" | cmp - "$sample.long"
printf 'one\r\ntwo\nthree' | "${memcheck[@]}" "$tool" encode | "${memcheck[@]}" "$tool" decode > /dev/null
# Refused input, and usage errors, must still be clean.
status=0
printf 'AB~C\n!\n' | "${memcheck[@]}" "$tool" decode > /dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "decode of bad input: status $status, expected 1"; exit 1; }
status=0
"${memcheck[@]}" "$tool" --frobnicate > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "bad option: status $status, expected 2"; exit 1; }
status=0
"${memcheck[@]}" "$tool" encode --input /nonexistent > /dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "missing input: status $status, expected 1"; exit 1; }
echo "memcheck: no errors, no leaks"
