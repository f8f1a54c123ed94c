"""The Windows tool takes its arguments as the user typed them: their UTF-8
bytes, as on Linux, or with --ansi the ANSI code page's, refusing what that
code page cannot hold. Its texts are decoded by the Linux tool. Its lines
end as on Linux: with LF or CR LF, a final CR that no LF follows being data.

Usage: windows_arguments.py WINE VORNAK_EXE NATIVE_VORNAK WORK_DIR"""
import os
import subprocess
import sys

wine, exe, native, work = sys.argv[1:5]
if not os.path.exists(native):
    print(f"SKIPPED: no native {native}; build the release preset first")
    sys.exit(0)

# A UTF-8 terminal: Wine turns the arguments into UTF-16 from it, and takes
# code page 1252 as the ANSI one.
environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
failures = []


def windows(*args):
    return subprocess.run([wine, exe, *args], capture_output=True, env=environment)


def decoded(scrambled):
    result = subprocess.run([native, "decode"], input=scrambled, capture_output=True)
    if result.returncode != 0:
        failures.append(f"the Linux tool refused {scrambled!r}: {result.stderr!r}")
    return result.stdout


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r}, expected {expected!r}")


result = windows("encode", "h\u00e9llo", "\u65e5\u672c\u8a9e")
expect("status", result.returncode, 0)
expect("UTF-8 arguments", decoded(result.stdout),
       "h\u00e9llo\n\u65e5\u672c\u8a9e\n".encode("utf-8"))

result = windows("encode", "--ansi", "h\u00e9llo")
expect("status with --ansi", result.returncode, 0)
expect("--ansi h\u00e9llo", decoded(result.stdout), bytes([0x68, 0xE9, 0x6C, 0x6C, 0x6F, 0x0A]))

result = windows("encode", "--ansi", "\u65e5\u672c\u8a9e")
expect("status for a character outside the code page", result.returncode, 1)
expect("output for it", result.stdout, b"")
expect("message", result.stderr.replace(b"\r\n", b"\n"),
       b"vornak: argument 1: character U+65E5 is not in the ANSI code page (1252)\n")

# The others still go.
result = windows("encode", "--ansi", "a", "\u65e5", "b")
expect("status with one argument refused", result.returncode, 1)
expect("the other arguments", decoded(result.stdout), b"a\nb\n")

# A file named in characters of no code page.
name = os.path.join(work, "arguments-\u65e5\u672c-h\u00e9llo.txt")
with open(name, "wb") as file:
    file.write(b"from a file\n")
result = windows("encode", "--input", name)
expect("--input with a Unicode name", (result.returncode, decoded(result.stdout)),
       (0, b"from a file\n"))
os.remove(name)

# Line ends, from standard input and from a file.
LINE_ENDS = [
    (b"a\nb", b"a\nb\n"),
    (b"a\r\nb\r\n", b"a\nb\n"),
    (b"abc\r", b"abc\r\n"),
    (b"abc\r\r\n", b"abc\r\n"),
    (b"mid\rline\n", b"mid\rline\n"),
]
name = os.path.join(work, "line-ends.txt")
for data, expected in LINE_ENDS:
    result = subprocess.run([wine, exe, "encode"], input=data, capture_output=True,
                            env=environment)
    expect(f"lines {data!r} from standard input", decoded(result.stdout), expected)
    with open(name, "wb") as file:
        file.write(data)
    result = windows("encode", "--input", name)
    expect(f"lines {data!r} from a file", decoded(result.stdout), expected)
os.remove(name)

result = windows("-x")
expect("usage error", (result.returncode, result.stderr.startswith(b"vornak: ")), (2, True))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all argument checks passed")
