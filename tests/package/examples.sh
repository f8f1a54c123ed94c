#!/usr/bin/env bash
# Builds the programs of examples/ as a user would against the installed
# Debian packages, with nothing but the system's search paths, and runs them:
# C through pkg-config, C++ through find_package and through pkg-config,
# Python with the system's python3, C# with Mono.
# Usage: examples.sh WORK_DIR
set -euo pipefail
work=$(realpath -m "$1")/examples
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
rm -rf "$work"
mkdir -p "$work"

echo "-- examples/host.c, with pkg-config vornak"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/host" "$examples/host.c" $(pkg-config --cflags --libs vornak)
"$work/host"
"$work/host" 'y*Y:0!N#o' ''

echo "-- examples/cpp, with find_package(Vornak)"
cmake -S "$examples/cpp" -B "$work/cpp" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" > /dev/null
cmake --build "$work/cpp" > /dev/null
"$work/cpp/scramble"
"$work/cpp/scramble" 'from an argument'

echo "-- examples/cpp/scramble.cpp, with pkg-config vornak-cpp"
# shellcheck disable=SC2046
g++ -Wall -Wextra -Werror -o "$work/scramble" "$examples/cpp/scramble.cpp" \
    $(pkg-config --cflags --libs vornak-cpp)
"$work/scramble" 'from an argument'

echo "-- examples/python/scramble.py, with the system's python3"
# From the work folder, so that only the installed module can be imported.
(cd "$work" && /usr/bin/python3 -I "$examples/python/scramble.py" 'from an argument')

echo "-- examples/csharp/Scramble.cs, with Mono"
if command -v mcs > /dev/null && command -v mono > /dev/null; then
  mcs -warnaserror+ -out:"$work/Scramble.exe" "$examples/csharp/Scramble.cs"
  # DllImport("vornak") finds libvornak.so, from libvornak-dev, where the loader looks.
  (cd "$work" && mono Scramble.exe 'from an argument')
else
  echo "SKIPPED: mcs and mono are needed (Debian: apt-get install mono-mcs mono-runtime)"
fi
