#!/usr/bin/env bash
# Without llvm-dlltool a Windows build still packages, and its zip says in
# its README that vornak.lib is missing instead of shipping another file.
# Usage: no_dlltool_test.sh WORK_DIR
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "$1")
rm -rf "$work"
# An empty path counts as found, so CMake does not search for one.
cmake -S "$source" -B "$work" --toolchain "$source/cmake/toolchains/mingw-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DVORNAK_LLVM_DLLTOOL= -DVORNAK_BUILD_TESTS=OFF \
      -DVORNAK_BUILD_EXAMPLES=OFF -DVORNAK_BUILD_FUZZERS=OFF > "$work.log" 2>&1
grep -q 'llvm-dlltool was not found' "$work.log" || { cat "$work.log"; exit 1; }
cmake --build "$work" -j 6 >> "$work.log" 2>&1 || { cat "$work.log"; exit 1; }
# Packaged under a name of its own, so that no search for the release zips
# (vornak-*-win64.zip) finds this one, which lacks a file.
folder=no-dlltool-test
(cd "$work" && cpack -G ZIP -D CPACK_PACKAGE_FILE_NAME=$folder) >> "$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
zip=$work/$folder.zip
listing=$(unzip -Z1 "$zip")
grep -qx "$folder/bin/vornak.dll" <<< "$listing" || { echo "no DLL in $zip"; exit 1; }
if grep -q 'vornak.lib' <<< "$listing"; then echo "$zip holds a vornak.lib"; exit 1; fi
unzip -p "$zip" "$folder/README.txt" | grep 'This package has no vornak.lib' > /dev/null ||
  { echo "README.txt does not say that vornak.lib is missing"; exit 1; }
echo "without llvm-dlltool: the zip has no vornak.lib and its README says so"
