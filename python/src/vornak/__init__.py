"""Scrambles texts into printable ASCII and back, with the Vornak library.

    >>> import vornak
    >>> text = vornak.encode(b"any bytes\\0")       # or a str, as UTF-8
    >>> vornak.decode(text)
    b'any bytes\\x00'

decode(text, strict=True) refuses a text that encode() could not have made
with FormatError (a ValueError) and its offset. Encoder and Decoder do the
same piece by piece, for texts too large to hold at once.

Vornak is obfuscation, not encryption: any copy of a build reads what it
wrote. Never use it to protect a secret.
"""
from ._vornak import Decoder, Encoder, FormatError, __version__, decode, encode

__all__ = ["Decoder", "Encoder", "FormatError", "__version__", "decode", "encode"]
