"""The vornak module against the library's other faces: the C functions
(Crypto) through ctypes, and the vornak tool's --whole.

The build runs this with the built package on PYTHONPATH and VORNAK_TOOL,
VORNAK_LIBRARY (libvornak.so) and VORNAK_VERSION in the environment.
"""
import array
import ast
import ctypes
import inspect
import itertools
import os
import pathlib
import random
import subprocess
import threading
import time

import pytest

import vornak

TOOL = os.environ.get("VORNAK_TOOL")
LIBRARY = os.environ.get("VORNAK_LIBRARY")
ESCAPES = "!#%*+,./:=?@[]^"
# Over 32 KiB, so that the interpreter lock is released and the result is
# sized exactly; odd, so that no piece boundary falls on a round number.
LARGE = 100_003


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


def texts():
    rng = random.Random(19)
    return [
        b"",
        b"\0",
        b"a\0b\xff",
        bytes(range(256)) * 3,
        b"\0" * 1000,
        rng.randbytes(LARGE),
        b"prose, as configuration values are. " * 3000,
    ]


@pytest.mark.parametrize("data", texts(), ids=lambda d: f"{len(d)}B")
def test_round_trip_any_bytes(data):
    text = vornak.encode(data)
    assert isinstance(text, str) and text.isascii()
    assert all(c.isprintable() and not c.isspace() for c in text[:5000])
    assert len(data) <= len(text) <= 2 * len(data)
    assert vornak.decode(text) == data
    assert vornak.decode(text, strict=True) == data
    assert vornak.decode(text.encode()) == data


def test_str_is_encoded_as_utf8_and_bytes_like_objects_alike():
    data = "h\u00e9llo \u2603 \U0001F600".encode()
    inputs = [
        data.decode(),
        data,
        bytearray(data),
        memoryview(data),
        memoryview(b"xx" + data + b"yy")[2:-2],
        array.array("B", data),
    ]
    results = same_second(lambda: [vornak.encode(value) for value in inputs])
    assert len(set(results)) == 1
    text = results[0]
    for value in (text, text.encode(), bytearray(text.encode()), memoryview(text.encode())):
        assert vornak.decode(value) == data
    # A str of surrogates has no UTF-8.
    with pytest.raises(UnicodeEncodeError):
        vornak.encode("\udc80")


@pytest.mark.skipif(not LIBRARY, reason="VORNAK_LIBRARY is not set")
@pytest.mark.parametrize("data", [b"hello", bytes(range(1, 256)), bytes(range(1, 256)) * 400])
def test_same_as_crypto_through_the_c_functions(data):
    library = ctypes.CDLL(LIBRARY)
    out = ctypes.create_string_buffer(2 * len(data) + 1)

    def both():
        library.encode(data, out)
        return out.value.decode(), vornak.encode(data)

    ours, theirs = same_second(both)
    assert ours == theirs
    # Lenient decoding of any text, as the C function decodes it (up to the
    # first NUL byte of the result, where it stops).
    noise = bytes(range(1, 256)) * 3
    back = ctypes.create_string_buffer(len(noise) + 1)
    library.decode(noise, back)
    decoded = vornak.decode(noise)
    assert decoded[: len(back.value)] == back.value


def run_tool(*args, data):
    return subprocess.run([TOOL, *args], input=data, capture_output=True, check=False)


@pytest.mark.skipif(not TOOL, reason="VORNAK_TOOL is not set")
@pytest.mark.parametrize("data", ["h\u00e9llo".encode(), b"a\0b\xff\n", texts()[5]],
                         ids=["utf8", "nul", "large"])
def test_same_as_the_tool_whole(data):
    def both():
        tool = run_tool("encode", "--whole", data=data)
        return tool.stdout, vornak.encode(data)

    tool, ours = same_second(both)
    assert tool == ours.encode() + b"\n"
    assert run_tool("decode", "--whole", data=tool).stdout == vornak.decode(ours) == data


# Malformed texts and where the first fault is; each ends up in the message
# as the tool words it.
FAULTS = [
    ("AB~", 2, "'~' is not a scrambled-text symbol"),
    ("~", 0, "'~' is not a scrambled-text symbol"),
    ("AB CD", 2, "' ' is not a scrambled-text symbol"),
    ("A\tB", 1, "'\\t' is not a scrambled-text symbol"),
    ("AB\0", 2, "'\\0' is not a scrambled-text symbol"),
    ("A!#B", 2, "escape symbol '#' follows an escape symbol, where a symbol belongs"),
    ("AB!", 2, "escape symbol '!' ends the text without a symbol after it"),
    ("!", 0, "escape symbol '!' ends the text without a symbol after it"),
    ("!A~!", 2, "'~' is not a scrambled-text symbol"),
    (b"AB\xff", 2, "'\\xFF' is not a scrambled-text symbol"),
    ("AB\u00e9", 2, "'\\xE9' is not a scrambled-text symbol"),
    ("A!\u2603", 2, "'\\u2603' is not a scrambled-text symbol"),
    ("A~\u00e9", 1, "'~' is not a scrambled-text symbol"),
    ("x" * LARGE + "~", LARGE, "'~' is not a scrambled-text symbol"),
]


@pytest.mark.parametrize("text,offset,message", FAULTS)
def test_strict_faults_with_offsets(text, offset, message):
    with pytest.raises(vornak.FormatError) as raised:
        vornak.decode(text, strict=True)
    assert isinstance(raised.value, ValueError)
    assert raised.value.offset == offset
    assert str(raised.value) == f"offset {offset}: {message}"


@pytest.mark.skipif(not TOOL, reason="VORNAK_TOOL is not set")
@pytest.mark.parametrize("text", [t for t, _, _ in FAULTS if isinstance(t, bytes) or t.isascii()])
def test_strict_messages_are_the_tools(text):
    data = text if isinstance(text, bytes) else text.encode()
    with pytest.raises(vornak.FormatError) as raised:
        vornak.decode(data, strict=True)
    assert run_tool("decode", "--whole", data=data).stderr.decode() == f"vornak: {raised.value}\n"


def test_lenient_decoding_takes_any_bytes_and_refuses_non_ascii_str():
    noise = bytes(range(256))
    assert len(vornak.decode(noise)) <= len(noise)
    assert vornak.decode("AB~") == vornak.decode(b"AB~")
    with pytest.raises(ValueError, match=r"'\\xE9' at offset 2 is not ASCII") as raised:
        vornak.decode("AB\u00e9")
    assert not isinstance(raised.value, vornak.FormatError)


def splits(length):
    """Every way to cut range(length) into pieces, as lists of cut points."""
    for count in range(max(length, 1)):
        yield from itertools.combinations(range(1, length), count)


def pieces(value, cuts):
    bounds = [0, *cuts, len(value)]
    return [value[a:b] for a, b in zip(bounds, bounds[1:])]


@pytest.mark.parametrize("data", [b"", b"\0", b"a\0b\xff", bytes(range(250, 256)) + b"\0\x7f",
                                  bytes(range(0, 256, 23))])
def test_encoder_any_split_equals_one_encode(data):
    def every_split():
        whole = vornak.encode(data)
        results = set()
        for cuts in splits(len(data)):
            encoder = vornak.Encoder()
            results.add("".join(encoder.update(piece) for piece in pieces(data, cuts)))
            assert encoder.position == len(data)
        return whole, results

    whole, results = same_second(every_split)
    assert results == {whole}


def test_encoder_large_pieces_and_str():
    data = texts()[5]
    text = "\u00e9t\u00e9 " * 10_000

    def both():
        encoder = vornak.Encoder()
        pieced = encoder.update(data[:7]) + encoder.update(data[7:LARGE // 2])
        pieced += encoder.update(memoryview(data)[LARGE // 2:])
        other = vornak.Encoder()
        return (pieced, vornak.encode(data), other.update(text[:3]) + other.update(text[3:]),
                vornak.encode(text))

    pieced, whole, pieced_text, whole_text = same_second(both)
    assert pieced == whole
    assert pieced_text == whole_text


def decode_pieces(parts, strict):
    decoder = vornak.Decoder(strict=strict)
    out = b"".join(decoder.update(part) for part in parts)
    return out + decoder.finish()


# Texts for the decoder, well-formed and not: escape symbols at the ends, in
# runs, and a lone one at the end (which lenient decoding still turns into a
# byte).
DECODER_TEXTS = ["", "A", "!A", "A!", "!", "!!", "AB!C!", "!!!A", "A!!B", "AB~C", "A!~", "A!B!"]


@pytest.mark.parametrize("text", DECODER_TEXTS + [vornak.encode(bytes(range(0, 256, 37)))])
@pytest.mark.parametrize("strict", [False, True])
def test_decoder_any_split_equals_one_decode(text, strict):
    try:
        expected = vornak.decode(text, strict=strict)
    except vornak.FormatError as error:
        expected = error.offset
    for cuts in splits(len(text)):
        try:
            got = decode_pieces(pieces(text, cuts), strict)
        except vornak.FormatError as error:
            got = error.offset
        assert got == expected, pieces(text, cuts)


def test_decoder_large_text_with_a_fault_late():
    text = vornak.encode(texts()[5])
    decoder = vornak.Decoder(strict=True)
    head = decoder.update(text[:50_001]) + decoder.update(text[50_001:])
    assert head + decoder.finish() == texts()[5]
    bad = text[:70_000] + "~" + text[70_000:]
    decoder = vornak.Decoder(strict=True)
    decoder.update(bad[:40_000])
    for _ in range(2):  # and again on every later call
        with pytest.raises(vornak.FormatError) as raised:
            decoder.update(bad[40_000:])
        assert raised.value.offset == 70_000
    with pytest.raises(vornak.FormatError):
        decoder.finish()


def test_decoder_takes_nothing_after_finish():
    decoder = vornak.Decoder()
    assert decoder.update("A!") + decoder.finish() == vornak.decode("A!")
    with pytest.raises(ValueError, match="finished"):
        decoder.update("A")
    with pytest.raises(ValueError, match="finished"):
        decoder.finish()


def test_threads_give_what_one_thread_gives():
    data = [random.Random(n).randbytes(LARGE * (n + 1)) for n in range(4)]

    def run():
        results = {}

        def work(n):
            text = vornak.encode(data[n])
            results[n] = (text, vornak.decode(text, strict=True))

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return results, [vornak.encode(block) for block in data]

    results, alone = same_second(run)
    for n in range(4):
        assert results[n] == (alone[n], data[n])


def rewritten_while_used(buffer, contents, call, seconds):
    """call(buffer) over and over while another thread keeps swapping the
    buffer's contents between `contents`; gives each call's result, or the
    RuntimeError it raised."""
    stop = threading.Event()

    def rewrite():
        while not stop.is_set():
            for content in contents:
                buffer[:] = content

    writer = threading.Thread(target=rewrite)
    writer.start()
    outcomes = []
    try:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                outcomes.append(call(buffer))
            except RuntimeError as error:
                assert "changed" in str(error)
                outcomes.append(error)
    finally:
        stop.set()
        writer.join()
    return outcomes


# The interpreter lock is released while large inputs are worked on, and a
# bytearray may change meanwhile. Its contents swap here between bytes that
# encode to one character each and bytes that take two, so that a result
# counted for one may be written for the other.
RACE_SECONDS = float(os.environ.get("VORNAK_RACE_SECONDS", "1"))


@pytest.mark.parametrize("encode", [vornak.encode, lambda b: vornak.Encoder().update(b)],
                         ids=["encode", "Encoder.update"])
def test_encoding_an_input_that_changes_meanwhile(encode):
    size = 4 * LARGE
    short = vornak.decode("A" * size)  # each byte the keystream's: one symbol
    long = bytes(b ^ 0x80 for b in short)  # each an escape and a symbol
    for outcome in rewritten_while_used(bytearray(short), (short, long), encode, RACE_SECONDS):
        if isinstance(outcome, RuntimeError):
            continue
        # Each byte as it was at some moment.
        decoded = vornak.decode(outcome)
        assert len(decoded) == size
        assert all(d in (s, l) for d, s, l in zip(decoded, short, long))


@pytest.mark.parametrize("decode", [vornak.decode, lambda t: vornak.Decoder().update(t),
                                    lambda t: vornak.decode(t, strict=True)],
                         ids=["decode", "Decoder.update", "strict"])
def test_decoding_a_text_that_changes_meanwhile(decode):
    size = 4 * LARGE
    symbols = b"A" * size
    escaped = b"!A" * (size // 2)  # half as many units
    for outcome in rewritten_while_used(bytearray(symbols), (symbols, escaped), decode,
                                        RACE_SECONDS):
        assert isinstance(outcome, bytes) and size // 2 <= len(outcome) <= size


BAD_CALLS = [
    (lambda: vornak.encode(5), TypeError, "not 'int'"),
    (lambda: vornak.encode(None), TypeError, "not 'NoneType'"),
    (lambda: vornak.decode(5), TypeError, "not 'int'"),
    (lambda: vornak.decode(), TypeError, "1 positional argument"),
    (lambda: vornak.decode("A", True), TypeError, "1 positional argument"),
    (lambda: vornak.decode("A", lenient=True), TypeError, "unexpected keyword argument 'lenient'"),
    (lambda: vornak.Encoder(1), TypeError, "takes no arguments"),
    (lambda: vornak.Encoder().update(5), TypeError, "not 'int'"),
    (lambda: vornak.Decoder(True), TypeError, "positional"),
    (lambda: vornak.Decoder().update([1]), TypeError, "not 'list'"),
    (lambda: vornak.Decoder().update("\u00e9"), ValueError, "not ASCII"),
]


@pytest.mark.parametrize("call,error,message", BAD_CALLS)
def test_bad_arguments(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_version_docstrings_and_stubs():
    assert vornak.__version__ == os.environ.get("VORNAK_VERSION", vornak.__version__)
    public = [vornak.encode, vornak.decode, vornak.Encoder, vornak.Decoder, vornak.FormatError,
              vornak.Encoder.update, vornak.Encoder.position, vornak.Decoder.update,
              vornak.Decoder.finish]
    assert all(item.__doc__ for item in public)
    assert str(inspect.signature(vornak.decode)) == "(text, /, *, strict=False)"
    assert vornak.FormatError("by hand").offset is None
    package = pathlib.Path(vornak.__file__).parent
    assert (package / "py.typed").exists()
    stub = ast.parse((package / "__init__.pyi").read_text())
    names = {node.name for node in stub.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    names |= {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
    assert names == set(vornak.__all__)
