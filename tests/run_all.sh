#!/usr/bin/env bash
# Builds and runs every test suite: the native one, then both Windows DLLs
# in the Windows loader under Wine (each also decodes what the Linux build
# encoded, and the other way round).
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in release mingw-i686 mingw-x86_64; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done
