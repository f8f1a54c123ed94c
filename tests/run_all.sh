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
#     packages and tarball, checked by lintian and unpacked (.ci/run also
#     installs the packages).
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in release mingw-i686 mingw-x86_64 aarch64-linux-gnu s390x-linux-gnu asan tsan; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done

# Exact counts from the three Linux builds above, not timings: a second or so.
echo "== instruction counts, held to bench/count_budget.txt"
python3 bench/counts.py --check bench/count_budget.txt

echo "== fuzz"
bash fuzz/run.sh "${FUZZ_SECONDS:-60}"

echo "== memcheck"
bash tests/memcheck.sh build/release

echo "== bench (smoke run)"
cmake --preset bench > /dev/null
cmake --build --preset bench > /dev/null
./build/bench/bench/vornak_bench --benchmark_filter='Export.*/1/65536$' --benchmark_min_time=0.01

echo "== packages"
for preset in release mingw-i686 mingw-x86_64; do
  cmake --build --preset "$preset" --target package > "build/$preset/package.log"
done
bash tests/package/windows_zip_test.sh build/mingw-i686/vornak-1.0.0-win32.zip i686 \
     build/mingw-i686/zip-test
bash tests/package/windows_zip_test.sh build/mingw-x86_64/vornak-1.0.0-win64.zip x86_64 \
     build/mingw-x86_64/zip-test
bash tests/package/no_dlltool_test.sh build/mingw-x86_64-no-dlltool
bash tests/package/debian_test.sh build/release build/release/deb-test
