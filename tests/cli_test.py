"""The vornak tool as a user runs it: the built binary in a subprocess."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# The command that runs the binary, from the command line: its path, after
# an emulator and its arguments for a cross build.
VORNAK = []


def run(*args, stdin=b"", **kwargs):
    return subprocess.run([*VORNAK, *args], input=stdin, capture_output=True, **kwargs)


def lines(data):
    return data.decode("latin-1").split("\n")


ALL_BYTES = bytes(range(256))


class Arguments(unittest.TestCase):
    def test_each_text_on_a_line_of_its_own(self):
        texts = ["hello", "two words", "", "gr\u00fc\u00dfe"]
        encoded = run("encode", *texts)
        self.assertEqual(encoded.returncode, 0)
        scrambled = lines(encoded.stdout)
        self.assertEqual(len(scrambled), len(texts) + 1)
        self.assertEqual(scrambled[-1], "")
        decoded = run("decode", *scrambled[:-1])
        self.assertEqual(decoded.returncode, 0)
        self.assertEqual(decoded.stdout, "".join(t + "\n" for t in texts).encode())

    def test_dash_reads_standard_input_in_place(self):
        result = run("encode", "first", "-", "last", stdin=b"middle\n")
        back = run("decode", stdin=result.stdout)
        self.assertEqual(back.stdout, b"first\nmiddle\nlast\n")

    def test_double_dash_ends_options(self):
        result = run("encode", "--", "--whole")
        self.assertEqual(run("decode", stdin=result.stdout).stdout, b"--whole\n")


class StandardInputLines(unittest.TestCase):
    def round_trip(self, data):
        encoded = run("encode", stdin=data)
        self.assertEqual(encoded.returncode, 0, encoded.stderr)
        decoded = run("decode", stdin=encoded.stdout)
        self.assertEqual(decoded.returncode, 0, decoded.stderr)
        return encoded.stdout, decoded.stdout

    # A line ends with LF or CR LF; any other CR, a final one included, is
    # part of the text.
    LINE_ENDS = [
        (b"", b""),
        (b"one\n", b"one\n"),
        (b"a\r\nb\nlast without line end", b"a\nb\nlast without line end\n"),
        (b"\n\n", b"\n\n"),  # empty texts stay empty lines
        (b"carriage\rinside\n", b"carriage\rinside\n"),
        (b"abc\r", b"abc\r\n"),
        (b"abc\r\n", b"abc\n"),
        (b"abc\r\r\n", b"abc\r\n"),
        (b"\r", b"\r\n"),
    ]

    def test_line_ends_are_not_part_of_the_text(self):
        for data, expected in self.LINE_ENDS:
            with self.subTest(data=data):
                self.assertEqual(self.round_trip(data)[1], expected)
                with tempfile.NamedTemporaryFile() as file:
                    file.write(data)
                    file.flush()
                    encoded = run("encode", "--input", file.name)
                    self.assertEqual(run("decode", stdin=encoded.stdout).stdout, expected)

    def test_a_final_cr_of_scrambled_input_is_data(self):
        encoded = run("encode", "abc").stdout.rstrip(b"\n")
        self.assertEqual(run("decode", stdin=encoded + b"\r\n").stdout, b"abc\n")
        strict = run("decode", stdin=encoded + b"\r")
        self.assertEqual(strict.returncode, 1)
        self.assertIn(b"line 1, column %d:" % (len(encoded) + 1), strict.stderr)

    def test_binary_and_very_long_lines(self):
        binary = ALL_BYTES.replace(b"\n", b"")
        long_line = bytes(range(1, 256)).replace(b"\n", b"") * 40000  # about 10 MB
        for text in (binary, long_line):
            encoded, decoded = self.round_trip(text + b"\n")
            self.assertEqual(decoded, text + b"\n")
            self.assertEqual(encoded.count(b"\n"), 1)

    def test_input_file(self):
        with tempfile.NamedTemporaryFile() as file:
            file.write(b"from\r\nfile")
            file.flush()
            encoded = run("encode", "--input", file.name)
            self.assertEqual(run("decode", stdin=encoded.stdout).stdout, b"from\nfile\n")
        missing = run("encode", "--input=/nonexistent/values.txt")
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"vornak: /nonexistent/values.txt: No such file or directory", missing.stderr)


class Whole(unittest.TestCase):
    def test_binary_safe_round_trip(self):
        for data in (b"", b"\0", b"nul\0and\nline\r\nends\n", ALL_BYTES * 3):
            with self.subTest(data=data[:20]):
                encoded = run("encode", "--whole", stdin=data)
                self.assertEqual(encoded.returncode, 0)
                self.assertTrue(encoded.stdout.endswith(b"\n"))
                self.assertNotIn(b"\n", encoded.stdout[:-1])
                self.assertEqual(run("decode", "--whole", stdin=encoded.stdout).stdout, data)
                # One final line end is optional, LF or CRLF.
                bare = encoded.stdout[:-1]
                self.assertEqual(run("decode", "--whole", stdin=bare).stdout, data)
                self.assertEqual(run("decode", "--whole", stdin=bare + b"\r\n").stdout, data)

    def test_input_file(self):
        with tempfile.NamedTemporaryFile() as plain, tempfile.NamedTemporaryFile() as scrambled:
            plain.write(ALL_BYTES)
            plain.flush()
            scrambled.write(run("encode", "--whole", "--input", plain.name).stdout)
            scrambled.flush()
            self.assertEqual(run("decode", "--whole", "--input", scrambled.name).stdout, ALL_BYTES)


    def test_threads_give_the_same_output(self):
        text = os.urandom(5 << 20)
        for _ in range(5):  # until both runs fall within one second
            # Well inside a second: the tool reads the coarse clock (time()),
            # which may lag this one by a tick.
            if time.time() % 1 < 0.05:
                time.sleep(0.06)
            start = time.time()
            outputs = [run("encode", "--whole", *threads, stdin=text).stdout
                       for threads in (["-T1"], ["--threads=3"], ["-T", "0"])]
            if int(time.time()) == int(start):
                break
        self.assertEqual(outputs[0], outputs[1])
        self.assertEqual(outputs[0], outputs[2])
        for threads in ("-T1", "-T2", "-T7"):
            with self.subTest(threads=threads):
                self.assertEqual(run("decode", "--whole", threads, stdin=outputs[0]).stdout, text)

    @unittest.skipUnless(hasattr(__import__("fcntl"), "F_GETPIPE_SZ"), "needs Linux pipes")
    def test_pipes_raised_to_one_mebibyte(self):
        import fcntl
        probe, other = os.pipe()
        try:
            fcntl.fcntl(probe, fcntl.F_SETPIPE_SZ, 1 << 20)
        except OSError:
            self.skipTest("this system keeps pipes small")
        finally:
            os.close(probe)
            os.close(other)
        in_read, in_write = os.pipe()
        out_read, out_write = os.pipe()
        process = subprocess.Popen([*VORNAK, "encode", "--whole"], stdin=in_read,
                                   stdout=out_write)
        os.close(in_read)
        os.close(out_write)
        os.write(in_write, b"through pipes")
        os.close(in_write)
        output = os.read(out_read, 1 << 16)
        self.assertEqual(process.wait(), 0)
        self.assertEqual(fcntl.fcntl(out_read, fcntl.F_GETPIPE_SZ), 1 << 20)
        os.close(out_read)
        self.assertEqual(run("decode", "--whole", stdin=output).stdout, b"through pipes")


class StrictDecoding(unittest.TestCase):
    def test_faults_name_line_column_and_character(self):
        good = run("encode", "fine").stdout.strip()
        cases = [
            (b"AB~C", "'~' is not a scrambled-text symbol", 3),
            (b"AB C", "' ' is not a scrambled-text symbol", 3),
            (b"A\x01", "'\\x01' is not a scrambled-text symbol", 2),
            (b"AB!", "escape symbol '!' ends the text without a symbol after it", 3),
            (b"!#A", "escape symbol '#' follows an escape symbol, where a symbol belongs", 2),
        ]
        for bad, message, column in cases:
            with self.subTest(bad=bad):
                result = run("decode", stdin=good + b"\n" + good + b"\n" + bad + b"\n" + good)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(
                    result.stderr.decode(), f"vornak: line 3, column {column}: {message}\n")
                self.assertEqual(result.stdout, b"fine\nfine\nfine\n")  # the others still decoded

    def test_a_fault_late_in_a_long_line(self):
        # Lines are decoded as they are read: what a line longer than the
        # tool holds back had decoded before its fault is written, ended by a
        # line end, and the fault is still named by line and column.
        good = run("encode", "fine").stdout.strip()
        long_text = b"A" * 3_000_000
        bad = long_text + b"~" + long_text
        with tempfile.NamedTemporaryFile() as file:
            file.write(good + b"\n" + bad + b"\n" + good + b"\n")
            file.flush()
            result = run("decode", "--input", file.name)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(
            result.stderr.decode(),
            f"vornak: {file.name}: line 2, column {len(long_text) + 1}: "
            "'~' is not a scrambled-text symbol\n")
        expected_prefix = run("decode", "--whole", stdin=long_text).stdout
        self.assertEqual(result.stdout, b"fine\n" + expected_prefix + b"\nfine\n")

    def test_arguments_are_named(self):
        result = run("decode", "AB", "A~")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(
            result.stderr, b"vornak: argument 2, column 2: '~' is not a scrambled-text symbol\n")

    def test_whole_names_the_byte_offset(self):
        result = run("decode", "--whole", stdin=b"AB\nCD\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(
            result.stderr, b"vornak: offset 2: '\\n' is not a scrambled-text symbol\n")
        self.assertEqual(result.stdout, run("decode", "AB").stdout[:-1])

    def test_whole_writes_what_came_before_the_fault_and_nothing_after(self):
        # A fault several blocks in, on one thread and on several.
        text = os.urandom(3 << 20)
        scrambled = run("encode", "--whole", stdin=text).stdout[:-1]
        where = len(scrambled) - 1000
        while scrambled[where - 1:where] in b"!#%*+,./:=?@[]^":
            where -= 1  # the fault right after a whole unit
        bad = scrambled[:where] + b"~" + scrambled[where:]
        prefix = run("decode", "--whole", stdin=scrambled[:where]).stdout
        for threads in ("-T1", "-T4"):
            with self.subTest(threads=threads):
                result = run("decode", "--whole", threads, stdin=bad)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 f"vornak: offset {where}: '~' is not a scrambled-text symbol\n")
                self.assertEqual(result.stdout, prefix)
        with tempfile.NamedTemporaryFile() as file:
            file.write(b"AB!")
            file.flush()
            result = run("decode", "--whole", "--input", file.name)
            self.assertEqual(result.stderr.decode(), f"vornak: {file.name}: offset 2: escape "
                             "symbol '!' ends the text without a symbol after it\n")

    def test_lenient_decodes_as_the_library(self):
        # Characters of neither table count as value 0, whichever they are.
        tilde = run("decode", "--lenient", "AB~C")
        space = run("decode", "--lenient", "AB C")
        self.assertEqual(tilde.returncode, 0)
        self.assertEqual(tilde.stdout, space.stdout)
        self.assertEqual(len(tilde.stdout), 5)
        final_escape = run("decode", "--lenient", "F#")
        self.assertEqual((final_escape.returncode, len(final_escape.stdout)), (0, 3))


class Usage(unittest.TestCase):
    def test_help_and_version(self):
        for option in ("--help", "-h"):
            result = run(option)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertIn(b"Usage: vornak encode", result.stdout)
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, rb"^vornak 1\.1\.0\nkernel: (scalar|sse41|avx2|avx512|neon)\n$")
        # VORNAK_KERNEL forces a kernel, and the tool names it.
        forced = run("--version", env=dict(os.environ, VORNAK_KERNEL="scalar"))
        self.assertEqual(forced.stdout, b"vornak 1.1.0\nkernel: scalar\n")

    def test_usage_errors_exit_2(self):
        # getopt_long's own messages for the options, as GNU tools give them.
        cases = [
            ((), b"missing command"),
            (("frobnicate",), b"unknown command 'frobnicate'"),
            (("encode", "--frob"), b"unrecognized option '--frob'"),
            (("-x",), b"invalid option -- 'x'"),
            (("decode", "--input"), b"option '--input' requires an argument"),
            (("decode", "--input="), b"option '--input' needs a file name, not an empty one"),
            (("encode", "--input", "values.txt", "text"), b"--input takes no TEXT arguments"),
            (("encode", "--input=values.txt", "-"), b"--input takes no TEXT arguments"),
            (("encode", "--whole", "text"), b"--whole takes no TEXT arguments"),
            (("encode", "--whole=yes"), b"option '--whole' doesn't allow an argument"),
            (("encode", "-T"), b"option requires an argument -- 'T'"),
            (("encode", "--threads=many"), b"invalid number of threads 'many'"),
            (("encode", "-T999"), b"invalid number of threads '999' (expected 0 to 256)"),
            (("encode", "-T", "2", "hello"), b"--threads needs --whole: without it each text"),
            (("decode", "--threads=0"), b"--threads needs --whole"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"vornak: " + message, result.stderr)
                self.assertIn(b"Try 'vornak --help'", result.stderr)

    def test_unambiguous_abbreviations(self):
        whole = run("encode", "--whol", stdin=b"a\nb")
        self.assertEqual(whole.returncode, 0)
        self.assertEqual(whole.stdout.count(b"\n"), 1)
        self.assertEqual(run("decode", "--wh", "--len", stdin=whole.stdout).stdout, b"a\nb")
        self.assertTrue(run("--vers").stdout.startswith(b"vornak 1.1.0\n"))

    def test_options_after_the_texts(self):
        encoded = run("encode", "a~b")
        result = run("decode", encoded.stdout.strip(), "--lenient")
        self.assertEqual((result.returncode, result.stdout), (0, b"a~b\n"))

    def test_input_dash_is_standard_input(self):
        encoded = run("encode", "--whole", "--input", "-", stdin=b"from standard input")
        self.assertEqual(run("decode", "--whole", stdin=encoded.stdout).stdout,
                         b"from standard input")

    def test_ansi_changes_nothing_here(self):
        # Arguments are bytes already where the system is not Windows.
        text = "h\u00e9llo"
        encoded = run("encode", "--ansi", text)
        self.assertEqual(run("decode", stdin=encoded.stdout).stdout, text.encode() + b"\n")


class BadInput(unittest.TestCase):
    """Whatever comes in: a clear error or a correct result, never a crash or a
    silent truncation."""

    def test_very_long_line(self):
        line = bytes(range(1, 256)).replace(b"\n", b"") * 200000  # about 50 MB
        encoded = run("encode", stdin=line)
        self.assertEqual(encoded.returncode, 0)
        self.assertEqual(run("decode", stdin=encoded.stdout).stdout, line + b"\n")

    def test_binary_input_as_lines(self):
        data = ALL_BYTES * 64  # NUL bytes, CRs and high bytes, 64 line ends
        encoded = run("encode", stdin=data)
        self.assertEqual(encoded.returncode, 0)
        decoded = run("decode", stdin=encoded.stdout)
        self.assertEqual(decoded.returncode, 0)
        expected = b"".join(line.removesuffix(b"\r") + b"\n" for line in data.split(b"\n")[:-1])
        self.assertEqual(decoded.stdout, expected + data.split(b"\n")[-1] + b"\n")

    def test_binary_garbage_to_decode(self):
        strict = run("decode", stdin=ALL_BYTES)
        self.assertEqual(strict.returncode, 1)
        self.assertIn(b"is not a scrambled-text symbol", strict.stderr)
        # Leniently every unit yields a byte, NUL bytes included.
        text = bytes(range(1, 256)).replace(b"\n", b"")
        lenient = run("decode", "--lenient", "--whole", stdin=text)
        self.assertEqual(lenient.returncode, 0)
        self.assertGreater(len(lenient.stdout), len(text) // 2)

    def test_unreadable_input(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run("encode", "--input", folder)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"read error: Is a directory", result.stderr)
            whole = run("decode", "--whole", "--input", folder)
            self.assertEqual(whole.returncode, 1)
            self.assertEqual(whole.stdout, b"")


class OutputFailures(unittest.TestCase):
    def test_closed_standard_output(self):
        result = subprocess.run([*VORNAK, "encode", "hello"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, preexec_fn=lambda: os.close(1))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"vornak: write error: Bad file descriptor", result.stderr)

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_full_disk(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([*VORNAK, "encode", "hello"], stdout=full,
                                    stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"vornak: write error: No space left on device", result.stderr)

    def test_broken_pipe_ends_quietly(self):
        for sigpipe in (signal.SIG_DFL, signal.SIG_IGN):
            with self.subTest(sigpipe=sigpipe):
                reader, writer = os.pipe()
                os.close(reader)
                process = subprocess.Popen(
                    [*VORNAK, "encode", "--whole"], stdin=subprocess.PIPE, stdout=writer,
                    stderr=subprocess.PIPE,
                    preexec_fn=lambda s=sigpipe: signal.signal(signal.SIGPIPE, s))
                os.close(writer)
                _, stderr = process.communicate(ALL_BYTES * 4096)
                self.assertNotEqual(process.returncode, 0)
                self.assertEqual(stderr, b"")


if __name__ == "__main__":
    VORNAK = sys.argv[1:]
    del sys.argv[1:]
    unittest.main(verbosity=2)
