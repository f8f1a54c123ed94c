#!/usr/bin/env python3
"""Runs the README's Python and C# snippets, as the README shows them,
against the Linux library (its folder in LD_LIBRARY_PATH).

Usage: readme_snippets.py python README.md
       readme_snippets.py pycon README.md       (the vornak module on PYTHONPATH)
       readme_snippets.py csharp README.md WORK_DIR DRIVER.cs
"""
import doctest
import os
import re
import shutil
import subprocess
import sys

# Texts for both snippets: (text, what it covers).
TEXTS = [
    (b"", "empty"),
    (b"hello", "short"),
    ("\u00e9t\u00e9 \u2603 \U0001F600".encode(), "multi-byte UTF-8"),
    (bytes(range(1, 256)), "every byte but NUL"),
    (b"long " * 2000, "10 000 bytes"),
]
# A scrambled text and what it decodes to, for the default key (the build's
# key comes in VORNAK_SCRAMBLE_KEY).
GOLDEN = (b"y*Y:0!N#o", b"hello")
DEFAULT_KEY = os.environ.get("VORNAK_SCRAMBLE_KEY", "5A3C961EC37B").upper() == "5A3C961EC37B"


def snippet(readme, heading, language):
    """The first code block in LANGUAGE under the heading."""
    text = open(readme, encoding="utf-8").read()
    section = text.split("\n## " + heading + "\n", 1)[1].split("\n## ", 1)[0]
    match = re.search(r"```" + language + r"\n(.*?)```", section, re.S)
    if not match:
        sys.exit(f"no {language} block under '## {heading}' in {readme}")
    return match.group(1)


def check_python(readme):
    names = {}
    exec(compile(snippet(readme, "Using it from Python", "python"), "README.md", "exec"), names)
    encode, decode = names["encode"], names["decode"]
    failures = 0
    for text, what in TEXTS:
        scrambled = encode(text)
        printable = all(0x21 <= c <= 0x7E for c in scrambled)
        if not (printable and len(text) <= len(scrambled) <= 2 * len(text)) or decode(scrambled) != text:
            print(f"FAIL {what}: {text[:40]!r} -> {scrambled[:40]!r}")
            failures += 1
    if DEFAULT_KEY and decode(GOLDEN[0]) != GOLDEN[1]:
        print(f"FAIL golden: {GOLDEN[0]!r} decoded to {decode(GOLDEN[0])!r}")
        failures += 1
    if decode(encode(b"cut\0here")) != b"cut":
        print("FAIL: a text does not stop at its first NUL")
        failures += 1
    print(f"Python snippet: {failures} failed checks")
    return failures == 0


def check_pycon(readme):
    """The module's interactive example, as a doctest."""
    session = snippet(readme, "Using it from Python", "pycon")
    test = doctest.DocTestParser().get_doctest(session, {}, "README.md", readme, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    print(f"Python module example: {runner.failures} failed of {runner.tries}")
    return runner.failures == 0


def check_csharp(readme, work, driver):
    mcs, mono = shutil.which("mcs"), shutil.which("mono")
    if not (mcs and mono):
        print("SKIPPED: mcs and mono are needed (Debian: apt-get install mono-mcs mono-runtime)")
        return True
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "Vornak.cs")
    with open(source, "w", encoding="utf-8") as f:
        f.write(snippet(readme, "Using it from C#", "csharp"))
    program = os.path.join(work, "snippet.exe")
    subprocess.run([mcs, "-warnaserror+", "-out:" + program, source, driver], check=True)
    # The driver reads one text per line, as hex, and checks its round trip.
    lines = "".join(text.hex() + "\n" for text, _ in TEXTS if b"\0" not in text and valid_utf8(text))
    if DEFAULT_KEY:
        lines += "=" + GOLDEN[0].hex() + " " + GOLDEN[1].hex() + "\n"
    result = subprocess.run([mono, program], input=lines, text=True)
    return result.returncode == 0


def valid_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


if __name__ == "__main__":
    if sys.argv[1] == "python":
        ok = check_python(sys.argv[2])
    elif sys.argv[1] == "pycon":
        ok = check_pycon(sys.argv[2])
    else:
        ok = check_csharp(sys.argv[2], sys.argv[3], sys.argv[4])
    sys.exit(0 if ok else 1)
