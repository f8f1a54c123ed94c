"""Turns a Google Benchmark JSON report of vornak_bench into ratios against
OpenSSL's base64 on the same bytes (plaintext bytes per second, ours over
theirs), as a Markdown table."""
import json
import sys


def main(path):
    with open(path) as report:
        runs = json.load(report)["benchmarks"]
    # Medians of interleaved repetitions where there are some, else the runs.
    medians = [b for b in runs if b.get("aggregate_name") == "median"]
    if medians:
        runs = [dict(b, name=b["run_name"]) for b in medians]
    rate = {b["name"]: b["bytes_per_second"] for b in runs}
    # Scalar first, then wider; any other name after them.
    order = ["scalar", "sse41", "avx2", "avx512"]
    kernels = sorted({b["name"].split("/")[1] for b in runs if b["name"].startswith("KernelEncode/")},
                     key=lambda k: (order.index(k) if k in order else len(order), k))
    sizes = {16: "16 B", 256: "256 B", 65536: "64 KiB", 1048576: "1 MiB"}
    columns = ["export", "Crypto"] + [f"kernel {k}" for k in kernels] + ["streams", "memcpy"]
    print("| direction | text | size | " + " | ".join(columns) + " | base64 MB/s |")
    print("|---|---|---|" + "---|" * len(columns) + "---|")
    for direction in ("Encode", "Decode"):
        for corpus, label in ((0, "random"), (1, "prose")):
            for size, size_label in sizes.items():
                key = f"{corpus}/{size}"
                if f"Base64{direction}/{key}" not in rate:
                    continue  # left out by a filter
                base = rate[f"Base64{direction}/{key}"]
                names = [f"Export{direction}/{key}", f"Crypto{direction}/{key}"]
                names += [f"Kernel{direction}/{k}/{key}" for k in kernels]
                names += [f"Stream{direction}/{key}", f"Memcpy/{key}"]
                cells = [f"{rate[n] / base:.2f}" if n in rate else "-" for n in names]
                print(f"| {direction.lower()} | {label} | {size_label} | " + " | ".join(cells)
                      + f" | {base / 1e6:.0f} |")


if __name__ == "__main__":
    main(sys.argv[1])
