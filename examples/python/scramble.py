"""Scrambles each argument (or a sample) with the vornak module and reads it back."""
import sys

import vornak


def main(texts):
    for text in texts or ["Hello, Vornak", "caf\u00e9"]:
        scrambled = vornak.encode(text)             # str in (as UTF-8) or bytes; str out
        restored = vornak.decode(scrambled)         # str or bytes in; bytes out
        print(f"{text!r} -> {scrambled}")
        if restored.decode("utf-8") != text:
            return 1
    try:
        vornak.decode("AB~", strict=True)           # strict: malformed texts raise
    except vornak.FormatError as error:
        print(f"refused: {error} (offset {error.offset})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
