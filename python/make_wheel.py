#!/usr/bin/env python3
"""Writes the wheel of the vornak package from the files the build made.

A wheel is a zip of the package as it is installed, plus a .dist-info folder
(METADATA, WHEEL, and RECORD with each file's hash): few enough files to
write here, with no build backend and no network.

Usage: make_wheel.py --tag
         prints the wheel tag of the running Python (cp311-cp311-linux_x86_64)
       make_wheel.py --version V --summary S --out FILE.whl [--strip STRIP]
                     [--license FILE] PACKAGE_FILE...
         PACKAGE_FILE... go into the package folder vornak/ of the wheel
"""
import argparse
import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

NAME = "vornak"
# Fixed times and modes, so that the same files give the same wheel.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def tag():
    """The tag pip matches against this interpreter: implementation and
    version, ABI, platform."""
    version = "%d%d" % sys.version_info[:2]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"cp{version}-cp{version}{sys.abiflags}-{platform}"


def record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode()


def write_wheel(args):
    dist_info = f"{NAME}-{args.version}.dist-info"
    metadata = (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {args.version}\n"
        f"Summary: {args.summary}\n"
        f"Requires-Python: =={sys.version_info[0]}.{sys.version_info[1]}.*\n"
    )
    if args.license:
        metadata += "License: MIT\nLicense-File: LICENSE\n"
    wheel = (
        "Wheel-Version: 1.0\n"
        "Generator: vornak make_wheel.py\n"
        "Root-Is-Purelib: false\n"
        f"Tag: {tag()}\n"
    )
    entries = []  # (name in the wheel, bytes, executable)
    with tempfile.TemporaryDirectory() as scratch:
        for path in args.files:
            name = os.path.basename(path)
            if args.strip and name.endswith(".so"):
                stripped = os.path.join(scratch, name)
                shutil.copyfile(path, stripped)
                subprocess.run([args.strip, "--strip-unneeded", stripped], check=True)
                path = stripped
            with open(path, "rb") as f:
                entries.append((f"{NAME}/{name}", f.read(), name.endswith(".so")))
    if args.license:
        with open(args.license, "rb") as f:
            entries.append((f"{dist_info}/LICENSE", f.read(), False))
    entries.append((f"{dist_info}/METADATA", metadata.encode(), False))
    entries.append((f"{dist_info}/WHEEL", wheel.encode(), False))
    entries.append((f"{dist_info}/top_level.txt", f"{NAME}\n".encode(), False))
    record = "".join(f"{name},{record_hash(data)},{len(data)}\n" for name, data, _ in entries)
    record += f"{dist_info}/RECORD,,\n"
    entries.append((f"{dist_info}/RECORD", record.encode(), False))

    partial = args.out + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, executable in entries:
            info = zipfile.ZipInfo(name, ZIP_TIME)
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    os.replace(partial, args.out)


def main():
    if sys.argv[1:] == ["--tag"]:
        print(tag())
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--strip")
    parser.add_argument("--license")
    parser.add_argument("files", nargs="+")
    write_wheel(parser.parse_args())


if __name__ == "__main__":
    main()
