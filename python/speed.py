#!/usr/bin/env python3
"""Times the vornak module against Python's base64 module, side by side in
one process: best of several repeats (timeit), so that other load on the
machine shows as little as it can.

Usage: PYTHONPATH=build/release/python python3 python/speed.py [--repeat N]

With VORNAK_LIBRARY set to the path of libvornak.so, it also sets the
module's gain on four threads beside the library's own: the library's
encode() called through ctypes, which lets go of the interpreter lock for
a foreign call, each thread into an output buffer of its own.
"""
import ctypes
import argparse
import base64
import os
import threading
import time
import timeit

import vornak


def best(statement, number, repeat):
    """Seconds per call, the best of `repeat` runs of `number` calls."""
    return min(timeit.repeat(statement, number=number, repeat=repeat)) / number


def threaded(blocks, threads, repeat, encode=vornak.encode):
    """Seconds to encode every block, on `threads` threads at once (each its
    own share of the blocks), the best of `repeat` runs."""
    shares = [blocks[i::threads] for i in range(threads)]

    def work(share):
        for block in share:
            encode(block)

    times = []
    for _ in range(repeat):
        workers = [threading.Thread(target=work, args=(share,)) for share in shares]
        start = time.perf_counter()
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=7)
    repeat = parser.parse_args().repeat

    rows = []  # (what, vornak seconds, base64 seconds, how the ratio must be)
    for size, number in ((16, 200_000), (1 << 20, 20)):
        data = os.urandom(size)
        text, b64 = vornak.encode(data), base64.b64encode(data)
        assert vornak.decode(text) == data
        rows.append((f"encode {size} B", best(lambda: vornak.encode(data), number, repeat),
                     best(lambda: base64.b64encode(data), number, repeat)))
        rows.append((f"decode {size} B", best(lambda: vornak.decode(text), number, repeat),
                     best(lambda: base64.b64decode(b64), number, repeat)))

    print(f"{'':16} {'vornak':>12} {'base64':>12} {'vornak/base64':>14}")
    for what, ours, theirs in rows:
        scale, unit = (1e9, "ns") if ours < 1e-5 else (1e3, "ms")
        print(f"{what:16} {ours * scale:9.2f} {unit} {theirs * scale:9.2f} {unit} "
              f"{ours / theirs:13.2f}x")

    blocks = [os.urandom(8 << 20) for _ in range(4)]
    one, four = threaded(blocks, 1, repeat), threaded(blocks, 4, repeat)
    print(f"4 x 8 MiB encoded: one thread {one * 1e3:.1f} ms, four threads {four * 1e3:.1f} ms, "
          f"{one / four:.2f}x faster ({os.cpu_count()} processors)")

    if os.environ.get("VORNAK_LIBRARY"):
        library = ctypes.CDLL(os.environ["VORNAK_LIBRARY"])
        for size in (1 << 20, 8 << 20):
            # NUL-free, for the C function; 25 blocks a thread.
            block = bytes(b or 1 for b in os.urandom(size))
            outputs = {}

            def through_library(data):
                out = outputs.get(threading.get_ident())
                if out is None:
                    out = outputs[threading.get_ident()] = ctypes.create_string_buffer(2 * size + 1)
                library.encode(data, out)

            gains = []
            for encode in (through_library, vornak.encode):
                blocks = [block] * 100
                gains.append(threaded(blocks, 1, repeat, encode) /
                             threaded(blocks, 4, repeat, encode))
            print(f"4 threads x 25 x {size >> 20} MiB: the library gains {gains[0]:.2f}x over one "
                  f"thread, the module {gains[1]:.2f}x ({gains[1] / gains[0]:.2f} of the library's)")


if __name__ == "__main__":
    main()
