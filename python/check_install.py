#!/usr/bin/env python3
"""Checks an installed vornak module (from the wheel or the Debian package)
as a user meets it: run with the interpreter it is installed for, from a
folder that holds no copy of the package.

Usage: check_install.py VORNAK_TOOL [EXPECTED_FOLDER]
  EXPECTED_FOLDER: where the package must have been imported from
"""
import itertools
import subprocess
import sys
import time

import vornak


def same_second(make):
    """make() run within one second of calendar time, so that encodings made
    by it are comparable; retried when a second boundary fell inside. The
    library reads the system's coarse clock (time()), which may lag this one
    by a tick, so make() starts only well inside a second."""
    while True:
        now = time.time()
        if not 0.05 <= now % 1 <= 0.8:
            time.sleep(1.06 - now % 1 if now % 1 > 0.8 else 0.06 - now % 1)
            continue
        start = int(now)
        result = make()
        if time.time() < start + 0.95:
            return result


def main(tool, expected=None):
    print(f"vornak {vornak.__version__} from {vornak.__file__}")
    if expected and not vornak.__file__.startswith(expected):
        sys.exit(f"FAIL: imported from {vornak.__file__}, not from {expected}")
    assert vornak.decode(vornak.encode(b"a\0b\xff")) == b"a\0b\xff"

    data = "h\u00e9llo".encode()
    ours, theirs = same_second(lambda: (
        vornak.encode("h\u00e9llo"),
        subprocess.run([tool, "encode", "--whole"], input=data, capture_output=True,
                       check=True).stdout))
    assert theirs == ours.encode() + b"\n", (ours, theirs)

    try:
        vornak.decode("AB~", strict=True)
        raise AssertionError("no FormatError")
    except vornak.FormatError as error:
        assert error.offset == 2 and isinstance(error, ValueError), error

    data = b"pieces\0\xff"

    def every_split():
        whole = vornak.encode(data)
        for count in range(len(data)):
            for cuts in itertools.combinations(range(1, len(data)), count):
                bounds = [0, *cuts, len(data)]
                encoder, decoder = vornak.Encoder(), vornak.Decoder(strict=True)
                text = "".join(encoder.update(data[a:b]) for a, b in zip(bounds, bounds[1:]))
                assert text == whole, cuts
                back = b"".join(decoder.update(text[a:b]) for a, b in zip(bounds, bounds[1:]))
                assert back + decoder.update(text[len(data):]) + decoder.finish() == data
        return True

    same_second(every_split)
    print("the installed module works")


if __name__ == "__main__":
    main(*sys.argv[1:])
