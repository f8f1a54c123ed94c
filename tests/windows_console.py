"""On a console, the Windows tool shows decoded text as its characters,
whatever the console's code page: UTF-8 through WriteConsoleW, or with --ansi
the ANSI code page's. Other bytes go out as they are. The console is cmd's,
in code page 850, under a terminal that script(1) gives Wine: there the bytes
of é (C3 A9 in UTF-8, E9 in code page 1252) show as other characters.

Usage: windows_console.py WINE VORNAK_EXE NATIVE_VORNAK WORK_DIR"""
import os
import re
import shlex
import shutil
import subprocess
import sys

wine, exe, native, work = sys.argv[1:5]
if not os.path.exists(native):
    print(f"SKIPPED: no native {native}; build the release preset first")
    sys.exit(0)
script = shutil.which("script")
if script is None:
    print("SKIPPED: no script(1) to give Wine a terminal")
    sys.exit(0)

# A UTF-8 terminal, as Wine's console writes to it; code page 1252 the ANSI one.
environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
texts = "caf\u00e9 \u2603\n".encode("utf-8") + b"caf\xe9\n"
scrambled = subprocess.run([native, "encode"], input=texts, capture_output=True,
                           check=True).stdout
path = os.path.join(work, "console-texts.txt")
with open(path, "wb") as file:
    file.write(scrambled)


def windows_path(unix_path):
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def on_console(*options):
    """What the terminal shows of vornak.exe decode OPTIONS --input FILE run in
    cmd, with the terminal's control sequences and carriage returns taken out."""
    inner = f"chcp 850 > nul & {windows_path(exe)} decode {' '.join(options)} " \
            f"--input {windows_path(path)}"
    command = " ".join([shlex.quote(wine), "cmd", "/c", shlex.quote(inner)])
    result = subprocess.run([script, "-qc", command, "/dev/null"], capture_output=True,
                            env=environment, stdin=subprocess.DEVNULL, timeout=120)
    shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", result.stdout).replace(b"\r", b"")
    return shown.decode("utf-8", "replace")


failures = []


def expect(what, shown, lines):
    for line in lines:
        if line + "\n" not in shown:
            failures.append(f"{what}: {line!r} not shown in {shown!r}")


# UTF-8 as its characters; the byte E9 alone is no UTF-8, and shows as code
# page 850's U+00DA.
expect("UTF-8", on_console(), ["caf\u00e9 \u2603", "caf\u00da"])
# With --ansi, both texts as characters of code page 1252.
expect("--ansi", on_console("--ansi"), ["caf\u00c3\u00a9 \u00e2\u02dc\u0192", "caf\u00e9"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all console checks passed")
