#!/usr/bin/env bash
# Installs a build tree into a fresh prefix and builds small consumer
# projects against it, through find_package and through pkg-config.
# Usage: package_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix

rm -rf "$work"
cmake --install "$build" --prefix "$prefix" > /dev/null
libdir=$(dirname "$(find "$prefix" -name 'libvornak.so' | head -n 1)")
for file in bin/vornak share/man/man1/vornak.1.gz include/vornak.h include/vornak/crypto.hpp; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -e "$libdir/libvornak.so.1" ] || { echo "no SONAME link libvornak.so.1"; exit 1; }
"$prefix/bin/vornak" encode installed | "$prefix/bin/vornak" decode | grep -qx installed

bash "$here/package/consumers.sh" "$work" "$prefix"
