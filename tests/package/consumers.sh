#!/usr/bin/env bash
# Builds the consumer projects of tests/consumer against an installed Vornak,
# through find_package and through pkg-config (vornak for C, vornak-cpp for
# C++), and runs them.
# Usage: consumers.sh WORK_DIR [PREFIX]
# Without PREFIX, both must find the package where the system keeps it.
set -euo pipefail
work=$(realpath -m "$1")
prefix=${2:-}
consumer=$(cd "$(dirname "$0")/../consumer" && pwd)
rm -rf "$work/consumer" "$work/consumer-c" "$work/consumer-cpp"
mkdir -p "$work"

cmake_args=()
cc_args=()
pc_args=()
if [ -n "$prefix" ]; then
  libdir=$(dirname "$(find "$prefix" -name 'libvornak.so' | head -n 1)")
  cmake_args=(-DCMAKE_PREFIX_PATH="$prefix")
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  # A package's .pc names /usr; pkg-config moves it, as for any unpacked tree.
  pc_args=(--define-variable=prefix="$prefix")
  cc_args=(-Wl,-rpath,"$libdir")
fi

echo "-- find_package(Vornak)"
cmake -S "$consumer" -B "$work/consumer" "${cmake_args[@]}" > /dev/null
cmake --build "$work/consumer" > /dev/null
"$work/consumer/consumer"

echo "-- pkg-config vornak"
# shellcheck disable=SC2046
cc -o "$work/consumer-c" "$consumer/consumer.c" $(pkg-config "${pc_args[@]}" --cflags --libs vornak) \
   "${cc_args[@]}"
"$work/consumer-c"

echo "-- pkg-config vornak-cpp"
# The C++ library as its users link it, with nothing but what the .pc file gives.
# shellcheck disable=SC2046
g++ -o "$work/consumer-cpp" "$consumer/crypto_app.cpp" \
    $(pkg-config "${pc_args[@]}" --cflags --libs vornak-cpp)
"$work/consumer-cpp"
