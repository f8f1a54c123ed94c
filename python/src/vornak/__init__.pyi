from _typeshed import ReadableBuffer

__version__: str

class FormatError(ValueError):
    """A text that encode() could not have produced, found by strict decoding."""

    offset: int | None
    """The 0-based position of the first fault in the whole text."""

def encode(data: str | ReadableBuffer, /) -> str:
    """Scramble data (bytes-like, or a str as UTF-8) into printable ASCII."""

def decode(text: str | ReadableBuffer, /, *, strict: bool = False) -> bytes:
    """Turn a scrambled text (ASCII str or bytes-like) back into bytes."""

class Encoder:
    """Scrambles a text piece by piece; the pieces equal one encode()."""

    def __init__(self) -> None: ...
    def update(self, data: str | ReadableBuffer, /) -> str:
        """Scramble the next piece of the text and return its characters."""
    @property
    def position(self) -> int:
        """Bytes encoded so far."""

class Decoder:
    """Turns a scrambled text back into bytes piece by piece."""

    def __init__(self, *, strict: bool = False) -> None: ...
    def update(self, text: str | ReadableBuffer, /) -> bytes:
        """Decode the next piece of the text and return its bytes."""
    def finish(self) -> bytes:
        """End the text: the byte of an escape symbol that ended it, if any."""
