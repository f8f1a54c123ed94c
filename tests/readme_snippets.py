#!/usr/bin/env python3
"""Checks the code that the README and docs/ show: runs their Python and C#
snippets against the Linux library (its folder in LD_LIBRARY_PATH), holds
each block that says it comes from a file of examples/ to that file, and
parses the stored values of "Storing scrambled values" as each format's
reader does.

Usage: readme_snippets.py python docs/python.md
       readme_snippets.py pycon docs/python.md    (the vornak module on PYTHONPATH)
       readme_snippets.py csharp examples/csharp/Scramble.cs WORK_DIR DRIVER.cs
       readme_snippets.py examples SOURCE_DIR      (README.md and docs/*.md)
       readme_snippets.py stored README.md TOOL_DIR
"""
import configparser
import doctest
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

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


def snippet(page, language):
    """The first code block in LANGUAGE on the page."""
    match = re.search(r"```" + language + r"\n(.*?)```", open(page, encoding="utf-8").read(), re.S)
    if not match:
        sys.exit(f"no {language} block in {page}")
    return match.group(1)


# A block that shows code of a file, or a value to store: the marker line,
# then the fenced block, both indented alike (as in a list item).
MARKED = re.compile(r"^( *)<!-- (example|stored): (\S+) -->\n\1```\w*\n(.*?)^\1```", re.S | re.M)


def marked_blocks(page, kind):
    """(what the marker names, the block's lines without their indent)."""
    blocks = []
    for match in MARKED.finditer(open(page, encoding="utf-8").read()):
        if match.group(2) == kind:
            indent = len(match.group(1))
            lines = [line[indent:] for line in match.group(4).splitlines()]
            blocks.append((match.group(3), lines))
    return blocks


def check_examples(root):
    """Each block marked as code of an example file is that file, or a run of
    its lines as they stand."""
    failures = checked = 0
    for page in [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md"))):
        for path, lines in marked_blocks(page, "example"):
            checked += 1
            source = os.path.join(root, path)
            if not os.path.isfile(source):
                print(f"FAIL {page}: names {path}, which does not exist")
                failures += 1
                continue
            file_lines = open(source, encoding="utf-8").read().splitlines()
            if not any(file_lines[i:i + len(lines)] == lines for i in range(len(file_lines) - len(lines) + 1)):
                print(f"FAIL {page}: the block shown as {path} is not in that file as it stands")
                failures += 1
    print(f"example blocks: {checked} checked, {failures} failed")
    return failures == 0 and checked > 0


# What the stored value is, and what it decodes to (the default key).
STORED = "y*Y:0!N#o"


def check_stored(readme, tool_dir):
    """Reads each stored value as its format's usual reader does, runs the
    shell lines, and shows that the pitfalls the README names are real."""
    blocks = dict((language, "\n".join(lines) + "\n") for language, lines in marked_blocks(readme, "stored"))
    failures = []
    parser = configparser.ConfigParser(interpolation=None)
    parser.read_string(blocks["ini"])
    values = {
        "ini": parser["database"]["password"],
        "json": json.loads(blocks["json"])["password"],
        "xml": ElementTree.fromstring(blocks["xml"]).get("password"),
        "xml text": ElementTree.fromstring(blocks["xml"]).text,
    }
    try:
        import yaml
    except ImportError:
        yaml = None
        print("SKIPPED YAML: python3-yaml is needed")
    if yaml:
        values["yaml"] = yaml.safe_load(blocks["yaml"])["password"]
    failures += [f"{language} gives {value!r}" for language, value in values.items() if value != STORED]

    environment = dict(os.environ, PATH=tool_dir + os.pathsep + os.environ["PATH"])
    shell = subprocess.run(["bash", "-c", blocks["sh"]], capture_output=True, text=True, env=environment)
    if DEFAULT_KEY and shell.stdout != "hello\n":
        failures.append(f"the shell lines print {shell.stdout!r} {shell.stderr!r}")

    # The pitfalls: a default ConfigParser refuses a %, and unquoted YAML
    # takes values for tags, aliases, lists, comments and numbers.
    interpolated = configparser.ConfigParser()
    interpolated.read_string("[s]\nk = ab%cd\n")
    try:
        interpolated["s"]["k"]
        failures.append("a default ConfigParser read a value with % as it is")
    except configparser.InterpolationSyntaxError:
        pass
    if yaml:
        for plain in ["!ab", "*ab", "[ab]", "#ab", "%ab", "@ab", "123", "1_000", "on", "Yes"]:
            try:
                if yaml.safe_load("k: " + plain + "\n")["k"] == plain:
                    failures.append(f"unquoted YAML reads {plain} as it is")
            except yaml.YAMLError:
                pass
            if yaml.safe_load("k: '" + plain + "'\n")["k"] != plain:
                failures.append(f"quoted YAML changes {plain}")
    for failure in failures:
        print("FAIL " + failure)
    print(f"stored values: {len(failures)} failed checks")
    return not failures


def check_python(page):
    names = {}
    exec(compile(snippet(page, "python"), page, "exec"), names)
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
    session = snippet(readme, "pycon")
    test = doctest.DocTestParser().get_doctest(session, {}, os.path.basename(readme), readme, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    print(f"Python module example: {runner.failures} failed of {runner.tries}")
    return runner.failures == 0


def check_csharp(example, work, driver):
    """The example's class Vornak, driven by DRIVER's Main instead of its own."""
    mcs, mono = shutil.which("mcs"), shutil.which("mono")
    if not (mcs and mono):
        print("SKIPPED: mcs and mono are needed (Debian: apt-get install mono-mcs mono-runtime)")
        return True
    os.makedirs(work, exist_ok=True)
    program = os.path.join(work, "snippet.exe")
    subprocess.run([mcs, "-warnaserror+", "-main:SnippetDriver", "-out:" + program, example, driver],
                   check=True)
    # The driver reads one text per line, as hex, and checks its round trip;
    # the functions with sizes take NULs too.
    texts = TEXTS + [(b"key\0value", "a NUL inside")]
    lines = "".join(text.hex() + "\n" for text, _ in texts if valid_utf8(text))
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
    elif sys.argv[1] == "examples":
        ok = check_examples(sys.argv[2])
    elif sys.argv[1] == "stored":
        ok = check_stored(sys.argv[2], sys.argv[3])
    else:
        ok = check_csharp(sys.argv[2], sys.argv[3], sys.argv[4])
    sys.exit(0 if ok else 1)
