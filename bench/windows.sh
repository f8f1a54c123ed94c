#!/usr/bin/env bash
# Times the exports of the Linux library and of both DLLs side by side: one C
# host (bench/timing_host.c) built for Linux and for each DLL, the DLLs run
# under Wine in a fresh prefix. The three run in turn, ROUNDS times (default
# 5); the table shows the median of each figure and the ratios between the
# builds. Under Wine the C runtime and the clocks are Wine's, not Windows'.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-5}
work=build/bench-windows
mkdir -p "$work"

for preset in release mingw-x86_64 mingw-i686; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" --target vornak_module > /dev/null
done
flags=(-O2 -std=c99 -Wall -Wextra -Wpedantic -Werror)
cc "${flags[@]}" -o "$work/timing_host" bench/timing_host.c -ldl
x86_64-w64-mingw32-gcc-win32 "${flags[@]}" -o "$work/timing_host_x86_64.exe" bench/timing_host.c
i686-w64-mingw32-gcc-win32 "${flags[@]}" -o "$work/timing_host_i686.exe" bench/timing_host.c

WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k > /dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
wineboot -i < /dev/null > /dev/null 2>&1

for ((round = 1; round <= rounds; ++round)); do
  "$work/timing_host" build/release/module/libvornak.so > "$work/linux.$round"
  for arch in x86_64 i686; do
    wine "$work/timing_host_$arch.exe" "$(winepath -w "$PWD/build/mingw-$arch/bin/vornak.dll")" \
      > "$work/$arch.$round"
  done
done

python3 - "$work" "$rounds" "$(wine --version)" <<'EOF'
import statistics
import sys

work, rounds, wine = sys.argv[1], int(sys.argv[2]), sys.argv[3]
builds = ["linux", "x86_64", "i686"]
figures = {}
for build in builds:
    for round in range(1, rounds + 1):
        with open(f"{work}/{build}.{round}") as report:
            for line in report:
                name, value, unit = line.split()
                figures.setdefault((name, unit), {}).setdefault(build, []).append(float(value))
rows = [("encode_16", "16-byte encode, ns per call"), ("decode_16", "16-byte decode, ns per call"),
        ("clock", "one calendar-clock read, ns"),
        ("encode_64k", "encode 64 KiB, MB/s"), ("decode_64k", "decode 64 KiB, MB/s"),
        ("encode_1m", "encode 1 MiB, MB/s"), ("decode_1m", "decode 1 MiB, MB/s")]
units = {name: unit for name, unit in figures}
print(f"Medians of {rounds} rounds; the DLLs under {wine}.")
print("| figure | Linux library | x86_64 DLL | i686 DLL | x86_64 / Linux | i686 / Linux "
      "| i686 / x86_64 |")
print("|---|---|---|---|---|---|---|")
for name, label in rows:
    median = {b: statistics.median(figures[(name, units[name])][b]) for b in builds}
    cells = [f"{median[b]:.0f}" for b in builds]
    if name == "clock":
        cells[0] += " (`time`)"
        cells[1] += " (`GetSystemTimeAsFileTime`)"
    ratios = [median["x86_64"] / median["linux"], median["i686"] / median["linux"],
              median["i686"] / median["x86_64"]]
    print(f"| {label} | " + " | ".join(cells) + " | "
          + " | ".join(f"{r:.2f}" for r in ratios) + " |")
print("Ratios divide the figures as shown: above 1 is faster for MB/s, slower for ns.")
EOF
