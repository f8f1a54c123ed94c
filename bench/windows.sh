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

# Each kernel that this processor runs, forced by VORNAK_KERNEL, and the
# library's own choice ("best").
kernels=(scalar)
grep -qw sse4_1 /proc/cpuinfo && kernels+=(sse41)
grep -qw avx2 /proc/cpuinfo && kernels+=(avx2)
grep -qw avx512_vbmi2 /proc/cpuinfo && kernels+=(avx512)
for ((round = 1; round <= rounds; ++round)); do
  for kernel in best "${kernels[@]}"; do
    [ "$kernel" = best ] && forced= || forced=$kernel
    VORNAK_KERNEL=$forced "$work/timing_host" build/release/module/libvornak.so \
      > "$work/linux.$kernel.$round"
    for arch in x86_64 i686; do
      VORNAK_KERNEL=$forced wine "$work/timing_host_$arch.exe" \
        "$(winepath -w "$PWD/build/mingw-$arch/bin/vornak.dll")" > "$work/$arch.$kernel.$round"
    done
  done
done

python3 - "$work" "$rounds" "$(wine --version)" "${kernels[@]}" <<'EOF'
import statistics
import sys

work, rounds, wine, kernels = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
builds = ["linux", "x86_64", "i686"]
labels = {"linux": "Linux library", "x86_64": "x86_64 DLL", "i686": "i686 DLL"}
all_figures = {}
for kernel in ["best"] + kernels:
    for build in builds:
        for round in range(1, rounds + 1):
            with open(f"{work}/{build}.{kernel}.{round}") as report:
                for line in report:
                    name, value, unit = line.split()
                    all_figures.setdefault(kernel, {}).setdefault((name, unit), {}).setdefault(
                        build, []).append(float(value))
figures = all_figures["best"]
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
print()
print("Ratios divide the figures as shown: above 1 is faster for MB/s, slower for ns.")
print()
print("Each kernel forced with VORNAK_KERNEL (the table above is the library's own choice):")
print()
print("| figure | build | " + " | ".join(kernels) + " |")
print("|---|---|" + "---|" * len(kernels))
for name, label in rows:
    if name == "clock":
        continue
    for build in builds:
        cells = [f"{statistics.median(all_figures[k][(name, units[name])][build]):.0f}"
                 for k in kernels]
        print(f"| {label} | {labels[build]} | " + " | ".join(cells) + " |")
EOF
