"""A small MIME tree and the header encodings mail clients use, for the styled messages.

Everything is built with LF line ends; the caller turns them into the file's line ends.
"""

from __future__ import annotations

import base64
import binascii
import quopri
import re
from dataclasses import dataclass, field

# Characters RFC 2231 lets stand unescaped in an extended value (attribute-char).
_ATTRIBUTE_CHARS = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$&+-.^_`|~")


@dataclass
class Part:
    """One MIME entity: header lines (each may hold folded continuation lines) and either a
    leaf body or child parts between delimiters. `empty` writes nothing at all, so that a
    delimiter line follows the previous delimiter directly."""

    headers: list[bytes] = field(default_factory=list)
    body: bytes = b""
    children: list["Part"] | None = None
    boundary: bytes = b""
    preamble: bytes = b""
    epilogue: bytes = b""
    empty: bool = False

    def serialize(self) -> bytes:
        if self.empty:
            return b""
        out = [b"".join(h + b"\n" for h in self.headers), b"\n"]
        if self.children is None:
            out.append(self.body)
        else:
            out.append(self.preamble)
            for child in self.children:
                out += [b"--" + self.boundary + b"\n", child.serialize()]
            out += [b"--" + self.boundary + b"--\n", self.epilogue]
        return b"".join(out)


def fold_words(name: bytes, words: list[bytes], first_line_room: int = 76) -> bytes:
    """A header `name: w1 w2 ...`, folded before a word whenever the line would pass 76."""
    line = name + b":"
    lines = []
    for word in words:
        if len(line) + 1 + len(word) > first_line_room and line.strip() != name + b":":
            lines.append(line)
            line = b""
        line += b" " + word
    lines.append(line)
    return b"\n".join(lines)


def encoded_words(text: str, charset: str, letter: str, limit: int = 75,
                  split_characters: bool = False) -> list[bytes]:
    """`text` as RFC 2047 encoded words of at most `limit` characters each. Words are cut
    between characters, each encoded on its own (as a stateful charset such as ISO-2022-JP
    needs); with `split_characters` the bytes of a UTF-8 text are cut anywhere, so that a
    character can be split over two words, which RFC 2047 forbids but real mail holds."""
    prefix = f"=?{charset}?{letter}?".encode()
    room = limit - len(prefix) - 2
    if split_characters:
        data = text.encode(charset)
        step = 7  # not a multiple of a UTF-8 sequence's length, so characters get cut
        chunks = [data[i:i + step] for i in range(0, len(data), step)]
        return [prefix + _encode_chunk(c, letter) + b"?=" for c in chunks]
    words, chars = [], ""
    for ch in text:
        trial = chars + ch
        if chars and len(_encode_chunk(trial.encode(charset), letter)) > room:
            words.append(prefix + _encode_chunk(chars.encode(charset), letter) + b"?=")
            chars = ch
        else:
            chars = trial
    if chars:
        words.append(prefix + _encode_chunk(chars.encode(charset), letter) + b"?=")
    return words


def _encode_chunk(data: bytes, letter: str) -> bytes:
    if letter.lower() == "b":
        return base64.b64encode(data)
    out = bytearray()
    for byte in data:
        if byte == 0x20:
            out += b"_"
        elif 0x21 <= byte <= 0x7E and byte not in b"=?_\"()<>,.:;@[]\\":
            out.append(byte)
        else:
            out += f"={byte:02X}".encode()
    return bytes(out)


def lower_hex_q(word: bytes) -> bytes:
    """A Q word with its hex digits in lower case, as one well-known client writes them."""
    out = bytearray()
    i = 0
    while i < len(word):
        if word[i:i + 1] == b"=" and i + 2 < len(word) and word[i + 1:i + 2] != b"?":
            out += b"=" + word[i + 1:i + 3].lower()
            i += 3
        else:
            out.append(word[i])
            i += 1
    return bytes(out)


def percent_encode(text: str, charset: str = "utf-8") -> bytes:
    """An RFC 2231 extended value without its charset prefix."""
    return b"".join(bytes([b]) if b in _ATTRIBUTE_CHARS else f"%{b:02X}".encode()
                    for b in text.encode(charset))


def rfc2231_pieces(attribute: str, text: str, charset: str = "utf-8",
                   piece: int = 40, quoted_plain: bool = False) -> list[bytes]:
    """`attribute*0*=charset''…; attribute*1*=…` parameters, or, with `quoted_plain` and an
    ASCII text, `attribute*0="…"; attribute*1="…"`. Each parameter is one list item."""
    if quoted_plain:
        return [f'{attribute}*{n}="'.encode() + text[i:i + piece].encode("ascii") + b'"'
                for n, i in enumerate(range(0, len(text), piece))]
    value = percent_encode(text, charset)
    units = re.findall(rb"%[0-9A-F]{2}|.", value, re.S)  # never cut inside a %XX escape
    cuts = [b"".join(units[i:i + piece // 3]) for i in range(0, len(units), piece // 3)]
    out = []
    for n, chunk in enumerate(cuts):
        head = f"{attribute}*{n}*=".encode() + (f"{charset}''".encode() if n == 0 else b"")
        out.append(head + chunk)
    return out


def base64_lines(data: bytes, width: int = 76) -> bytes:
    text = base64.b64encode(data)
    return b"".join(text[i:i + width] + b"\n" for i in range(0, len(text), width))


def quoted_printable(data: bytes) -> bytes:
    """Quoted-printable lines of a text with LF line ends (hard breaks stay line breaks)."""
    return quopri.encodestring(data, quotetabs=False)


def crc_tag(data: bytes) -> str:
    return f"{binascii.crc32(data):08x}"
