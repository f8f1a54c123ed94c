#!/usr/bin/env bash
# Builds and runs every test suite:
#   - the native suite (release), and both Windows DLLs in the Windows loader
#     under Wine, each also decoding what the Linux build encoded;
#   - cross builds for aarch64 and s390x (big-endian) Linux, their suites run
#     under qemu-user, each also decoding what the x86_64 build encoded;
#   - the whole suite under ASan+UBSan, the threaded tests under TSan;
#   - the instructions each kernel executes through the exports, counted
#     under qemu-user and held to their budget (bench/counts.py);
#   - each fuzz target for FUZZ_SECONDS (default 60);
#   - valgrind memcheck on the host test, the cipher tests and the tool;
#   - a short run of the benchmarks, to keep them working;
#   - the release packages: both Windows zips used by MSVC-style and MinGW
#     hosts under Wine, a Windows build without llvm-dlltool, and the Debian
#     packages and tarball for amd64 and arm64, checked by lintian and
#     unpacked (.ci/run also installs the amd64 packages).
# Each suite runs even when one before it failed; the last line counts
# them, "N passed, N failed", and the exit status is non-zero if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
failures=()
# suite NAME COMMAND...: runs one suite and counts it.
suite() {
  local name=$1
  shift
  echo "== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "== $name: FAILED"
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

bench_smoke() {
  cmake --preset bench > /dev/null &&
    cmake --build --preset bench > /dev/null &&
    ./build/bench/bench/vornak_bench --benchmark_filter='Export.*/1/65536$' \
                                     --benchmark_min_time=0.01
}

build_packages() {
  local preset
  for preset in release mingw-i686 mingw-x86_64 aarch64-linux-gnu; do
    cmake --build --preset "$preset" --target package > "build/$preset/package.log" ||
      { cat "build/$preset/package.log"; return 1; }
  done
}

# no-asm and mingw-i686-no-asm: the AVX-512 kernel's C++ forms in place of
# its inline assembly, in both register widths.
for preset in release no-asm mingw-i686 mingw-i686-no-asm mingw-x86_64 aarch64-linux-gnu \
              s390x-linux-gnu asan tsan; do
  suite "$preset" cmake --workflow --preset "$preset"
done
# Exact counts from the three Linux builds above, not timings: a second or so.
suite "instruction counts, held to bench/count_budget.txt" \
      python3 bench/counts.py --check bench/count_budget.txt
suite fuzz bash fuzz/run.sh "${FUZZ_SECONDS:-60}"
suite memcheck bash tests/memcheck.sh build/release
suite "bench (smoke run)" bench_smoke

# The release's file names carry the project's version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
suite packages build_packages
suite "windows zip (i686)" bash tests/package/windows_zip_test.sh \
      "build/mingw-i686/vornak-$version-win32.zip" i686 build/mingw-i686/zip-test
suite "windows zip (x86_64)" bash tests/package/windows_zip_test.sh \
      "build/mingw-x86_64/vornak-$version-win64.zip" x86_64 build/mingw-x86_64/zip-test
suite "windows zip without llvm-dlltool" bash tests/package/no_dlltool_test.sh \
      build/mingw-x86_64-no-dlltool
suite "debian packages" bash tests/package/debian_test.sh build/release build/release/deb-test
suite "debian packages (arm64)" bash tests/package/debian_test.sh build/aarch64-linux-gnu \
      build/aarch64-linux-gnu/deb-test arm64

if [ "$failed" -gt 0 ]; then
  echo "failed: ${failures[*]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
