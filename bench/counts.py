#!/usr/bin/env python3
"""Instructions that the exports execute, counted under qemu-user.

For every Linux build (release for x86_64, and the aarch64-linux-gnu and
s390x-linux-gnu cross builds) and every kernel it has that qemu runs, the
count host (count_host.c) calls encode or decode under the counting plugin
(count_plugin.c): per byte from 256 KiB of random bytes (3 calls less 1,
over the bytes of 2), with the output after the input and before it (the
exports read a text once where the output lies below it), and per 16-byte
call from 3,000 calls less 1,000 (over 2,000). A 16-byte round trip is an encode and a decode of what it gave, the
figure that a host which reads back what it stored pays, and the one that
issues have quoted as a 16-byte decode. Counts are exact, each instruction
counted as it runs: the same binaries on the same input count alike on
every machine, whatever its speed.

Build the presets release, aarch64-linux-gnu and s390x-linux-gnu first. Then
    python3 bench/counts.py                 # the table, in Markdown
    python3 bench/counts.py --check FILE    # the table, then every cell held
                                            # to FILE's budget (2 % over fails)
    python3 bench/counts.py --budget        # the table as a budget file
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLUGIN = os.path.join(ROOT, "build/release/bench/libvornak_count.so")
BULK_BYTES = 256 << 10
BULK_CALLS = (1, 3)
SHORT_BYTES = 16
SHORT_CALLS = (1000, 3000)
TOLERANCE = 0.02
# Every kernel any build may have: each machine keeps those its build has
# and qemu runs, as the tool's --version tells under VORNAK_KERNEL.
KERNELS = ("scalar", "sse41", "avx2", "avx512", "neon")
# Machine, its build folder, and how qemu-user runs its programs.
MACHINES = (
    ("x86_64", "build/release", ["qemu-x86_64", "-cpu", "max"]),
    ("aarch64", "build/aarch64-linux-gnu", ["qemu-aarch64", "-L", "/usr/aarch64-linux-gnu"]),
    ("s390x", "build/s390x-linux-gnu", ["qemu-s390x", "-L", "/usr/s390x-linux-gnu"]),
)
COLUMNS = ("encode per byte", "decode per byte", "encode per byte, output below",
           "decode per byte, output below", "encode 16-byte call", "decode 16-byte call",
           "16-byte round trip")
# Where the output lies for each figure per byte: after the input, or before.
BULK_LAYOUTS = ("above", "below")


def Environment(kernel):
    env = dict(os.environ)
    env.pop("VORNAK_KERNEL", None)
    if kernel is not None:
        env["VORNAK_KERNEL"] = kernel
    return env


def KernelInUse(qemu, build, kernel):
    tool = os.path.join(ROOT, build, "cli/vornak")
    result = subprocess.run(qemu + [tool, "--version"], env=Environment(kernel),
                            capture_output=True, text=True, check=True)
    for line in result.stdout.splitlines():
        if line.startswith("kernel: "):
            return line[len("kernel: "):]
    raise RuntimeError(f"{tool} --version names no kernel")


def Count(qemu, build, kernel, direction, size, calls, layout, scratch):
    host = os.path.join(ROOT, build, "bench/vornak_count_host")
    fd, out = tempfile.mkstemp(dir=scratch)
    os.close(fd)
    subprocess.run(qemu + ["-plugin", f"{PLUGIN},out={out}", host, direction, str(size), str(calls),
                           layout], env=Environment(kernel), check=True)
    with open(out) as f:
        return int(f.read())


def Measure():
    """Rows (machine, kernel, default, the figures of COLUMNS), and the notes on kernels left out."""
    for _, build, _ in MACHINES:
        if not os.path.exists(os.path.join(ROOT, build, "bench/vornak_count_host")):
            sys.exit(f"counts.py: {build} is not built (cmake --build --preset "
                     f"{os.path.basename(build)})")
    if not os.path.exists(PLUGIN):
        sys.exit("counts.py: the plugin is not built (cmake --build --preset release)")
    cells, notes = [], []
    for machine, build, qemu in MACHINES:
        default = KernelInUse(qemu, build, None)
        for kernel in KERNELS:
            in_use = KernelInUse(qemu, build, kernel)
            if in_use == kernel:
                cells.append((machine, build, qemu, kernel, kernel == default))
            elif kernel != "scalar" and kernel in BuiltKernels(machine):
                notes.append(f"{machine} {kernel}: built, but {' '.join(qemu)} does not run it "
                             f"(the library falls back to {in_use}), so it is left out.")
    # Each figure: its direction, size, pair of call counts and layout.
    figures = [(direction, BULK_BYTES, BULK_CALLS, layout)
               for layout in BULK_LAYOUTS for direction in ("encode", "decode")]
    figures += [(direction, SHORT_BYTES, SHORT_CALLS, "above")
                for direction in ("encode", "decode", "round-trip")]
    jobs = []
    for machine, build, qemu, kernel, _ in cells:
        for direction, size, calls, layout in figures:
            for n in calls:
                jobs.append((machine, kernel, direction, size, n, layout, qemu, build))
    counts = {}
    with tempfile.TemporaryDirectory() as scratch:
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
            futures = {job[:6]: pool.submit(Count, job[6], job[7], *job[1:6], scratch)
                       for job in jobs}
            for job, future in futures.items():
                counts[job] = future.result()
    rows = []
    for machine, _, _, kernel, is_default in cells:
        row = []
        for direction, size, calls, layout in figures:
            more = counts[(machine, kernel, direction, size, calls[1], layout)]
            fewer = counts[(machine, kernel, direction, size, calls[0], layout)]
            per = (size if size == BULK_BYTES else 1) * (calls[1] - calls[0])
            row.append((more - fewer) / per)
        rows.append((machine, kernel, is_default, *row))
    return rows, notes


def BuiltKernels(machine):
    # The vector kernels that a machine's build has, for the notes only.
    return {"x86_64": ("sse41", "avx2", "avx512")}.get(machine, ())


def Figures(row):
    bulk = 2 * len(BULK_LAYOUTS)
    return [f"{x:.2f}" for x in row[3:3 + bulk]] + [f"{x:.0f}" for x in row[3 + bulk:]]


def PrintTable(rows, notes):
    print("| machine | kernel | " + " | ".join(COLUMNS) + " |")
    print("|---|---|" + "---|" * len(COLUMNS))
    for row in rows:
        kernel = row[1] + (" (default)" if row[2] else "")
        print(f"| {row[0]} | {kernel} | " + " | ".join(Figures(row)) + " |")
    if notes:
        print()
    for note in notes:
        print(note)


def PrintBudget(rows):
    print("# Instructions each cell of bench/counts.py may take, 2 % more failing CI.")
    print("# Lower a figure in the commit that lowers its count:")
    print("#   python3 bench/counts.py --budget > bench/count_budget.txt")
    print("# machine kernel " + " ".join(c.replace(",", "").replace(" ", "_") for c in COLUMNS))
    for row in rows:
        print(f"{row[0]} {row[1]} " + " ".join(Figures(row)))


def Check(rows, path):
    budget = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            budget[(fields[0], fields[1])] = [float(x) for x in fields[2:]]
    failures = []
    measured = set()
    for row in rows:
        key = (row[0], row[1])
        measured.add(key)
        if key not in budget:
            failures.append(f"{row[0]} {row[1]}: no budget in {path}")
            continue
        for column, count, limit in zip(COLUMNS, row[3:], budget[key]):
            if count > limit * (1 + TOLERANCE):
                failures.append(f"{row[0]} {row[1]} {column}: {count:.2f} instructions, "
                                f"over the budget of {limit:g} by {100 * (count / limit - 1):.1f} %")
    for key in sorted(budget.keys() - measured):
        failures.append(f"{key[0]} {key[1]}: in {path} but not measured")
    for failure in failures:
        print(f"counts.py: {failure}", file=sys.stderr)
    if not failures:
        print(f"Every count is within {100 * TOLERANCE:g} % of its budget ({path}).")
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", metavar="FILE", help="hold every cell to FILE's budget")
    parser.add_argument("--budget", action="store_true", help="print the table as a budget file")
    args = parser.parse_args()
    rows, notes = Measure()
    if args.budget:
        PrintBudget(rows)
        return 0
    PrintTable(rows, notes)
    if args.check:
        return 0 if Check(rows, args.check) else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
