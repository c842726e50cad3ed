#!/usr/bin/env python3
"""Generates mbox mail files for tests, benchmarks and fuzz seeds.

The files look like those of the mail clients Vantrel is made for: "From - <date>"
separators, X-Mozilla-Status headers (some messages expunged with 0009), multipart/mixed
messages with text parts and named attachments (base64, or 7bit for .txt), forwarded mails
as named message/rfc822 parts with attachments of their own, optional encoded words in
subjects and names, CR LF line ends by default.

The same seed and options always give the same bytes. Standard library only.
"""

from __future__ import annotations

import argparse
import base64
import os
import random
import sys
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from styles import EXPUNGED_STATUS, KEPT_STATUS, STYLES, Styles  # noqa: E402

WORDS = (
    "the of and to in is that for it as was with be by on not he this are or his from at "
    "which but have an they you were her she there been one all we their has would when "
    "what will more if no out so said up about into than them can only other time new some "
    "could these two may first then do any like my now over such our man me even most made "
    "after also did many before must through back years where much your way well down "
    "should because each just those people how too little state good very make world still "
    "own see men work long get here between both life being under never day same another "
    "know while last might us great old year off come since against go came right used take "
    "three invoice meeting report budget holiday photos schedule project draft minutes"
).split()

NAMES = (
    "Anna Berg", "Carl Dorn", "Eva Falk", "Gustav Hall", "Ida Jung", "Karl Lind", "Mia Nord",
    "Olof Persson", "Rita Stahl", "Tom Ulm", "Vera Wik", "Zeno Aalto",
)
DOMAINS = ("example.com", "example.org", "example.net", "mail.example")
DAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
ZONES = ("+0000", "+0100", "+0200", "-0500", "-0800", "+0530", "-0330", "+0900")

# Extension -> (content type, base64?)
TYPES = {
    "jpg": ("image/jpeg", True),
    "bmp": ("image/bmp", True),
    "pdf": ("application/pdf", True),
    "zip": ("application/zip", True),
    "bin": ("application/octet-stream", True),
    "doc": ("application/msword", True),
    "png": ("image/png", True),
    "txt": ("text/plain; charset=ISO-8859-1", False),
}
STEMS = ("photo", "report", "scan", "IMG_0042", "budget 2004", "Holiday", "invoice", "data",
         "notes", "minutes", "archive", "Bild")
ENCODED_SUBJECTS = (
    b"=?iso-8859-1?Q?R=E9union_d'=E9quipe?=",
    b"=?windows-1252?Q?Caf=E9_=80_prices?=",
    b"=?ISO-8859-1?B?U+VydGUgZvxyIE3kcno=?=",
    b"Re: =?iso-8859-1?Q?M=FCller_photos?= again",
)
ENCODED_STEMS = (b"=?iso-8859-1?Q?caf=E9", b"=?windows-1252?Q?men=FC", b"=?ISO-8859-1?Q?=C5sa")
RAW_1252 = (b"Caf\xe9 r\xe9sum\xe9", b"Gr\xfc\xdfe aus K\xf6ln", b"\x93quoted\x94 \x80 20")


def parse_size(text: str) -> int:
    """Accepts 1000, 64K, 256M, 1G (binary units) and returns bytes."""
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper().removesuffix("IB").removesuffix("B")
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


def parse_range(text: str, convert=parse_size) -> tuple[int, int]:
    """MIN or MIN:MAX, each converted by `convert`."""
    low, _, high = text.partition(":")
    lo = convert(low)
    hi = convert(high) if high else lo
    if lo < 0 or hi < lo:
        raise argparse.ArgumentTypeError(f"bad range {text!r}")
    return lo, hi


def parse_count_range(text: str) -> tuple[int, int]:
    return parse_range(text, int)


def fraction(text: str) -> float:
    value = float(text)
    if not 0.0 <= value <= 1.0:
        raise argparse.ArgumentTypeError("must lie between 0 and 1")
    return value


@dataclass
class Stats:
    messages: int = 0
    expunged: int = 0
    forwarded: int = 0
    attachments: int = 0
    base64_bytes: int = 0  # bytes of base64 attachment bodies as written (line ends included)
    total_bytes: int = 0
    largest_decoded: int = 0
    manifest: list = field(default_factory=list)


class Generator:
    def __init__(self, args: argparse.Namespace):
        self.args = args
        self.rng = random.Random(args.seed)
        self.eol = b"\r\n" if args.line_ends == "crlf" else b"\n"
        self.stats = Stats()
        self.types = [t.strip().lower() for t in args.types.split(",") if t.strip()]
        for t in self.types:
            if t not in TYPES:
                raise SystemExit(f"mailgen: unknown attachment type {t!r} (known: "
                                 f"{', '.join(sorted(TYPES))})")
        self.text_pool = self._make_text_pool()
        self.boundary_counter = 0

    # ----- small pieces -------------------------------------------------------------

    def _make_text_pool(self) -> bytes:
        lines = []
        rng = random.Random(self.args.seed ^ 0x5EED)
        for _ in range(4000):
            words = [rng.choice(WORDS) for _ in range(rng.randint(4, 12))]
            line = " ".join(words)
            line = line[0].upper() + line[1:] + "."
            # A body line beginning with "From " would need mbox quoting.
            lines.append("So f" + line[1:] if line.startswith("From ") else line)
        return ("\n".join(lines) + "\n").encode("ascii")

    def text(self, size: int) -> bytes:
        """About `size` bytes of text lines, cut at a line end; never a line "From "."""
        if size <= 0:
            return b""
        pool = self.text_pool
        out = []
        have = 0
        while have < size:
            start = pool.find(b"\n", self.rng.randrange(len(pool) - 1)) + 1
            if start <= 0 or start >= len(pool):
                start = 0
            piece = pool[start:start + min(size - have, len(pool) - start)]
            cut = piece.rfind(b"\n")
            piece = piece[:cut + 1] if cut >= 0 else piece + b"\n"
            out.append(piece)
            have += len(piece)
        return b"".join(out)

    def address(self) -> bytes:
        name = self.rng.choice(NAMES)
        user = name.split()[0].lower()
        return f"{name} <{user}@{self.rng.choice(DOMAINS)}>".encode("ascii")

    def when(self) -> tuple[bytes, bytes]:
        """The separator's date and the Date: header's value, for one moment."""
        r = self.rng
        year, month, day = r.randint(1998, 2012), r.randint(1, 12), r.randint(1, 28)
        hh, mm, ss = r.randint(0, 23), r.randint(0, 59), r.randint(0, 59)
        wday = DAYS[(day + month * 3 + year) % 7]
        mon = MONTHS[month - 1]
        sep = f"{wday} {mon} {day:02d} {hh:02d}:{mm:02d}:{ss:02d} {year}".encode()
        date = f"{wday}, {day} {mon} {year} {hh:02d}:{mm:02d}:{ss:02d} {r.choice(ZONES)}".encode()
        return sep, date

    def subject(self) -> bytes:
        r = self.rng
        if r.random() < self.args.encoded_words:
            return r.choice(ENCODED_SUBJECTS + RAW_1252)
        words = " ".join(r.choice(WORDS) for _ in range(r.randint(2, 7)))
        return words.capitalize().encode("ascii")

    def boundary(self) -> bytes:
        self.boundary_counter += 1
        return f"------------{self.rng.getrandbits(64):016X}{self.boundary_counter:06d}".encode()

    def attachment_name(self, ext: str) -> bytes:
        r = self.rng
        if r.random() < self.args.encoded_words:
            return r.choice(ENCODED_STEMS) + b"." + ext.encode() + b"?="
        stem = r.choice(STEMS)
        if r.random() < 0.2:
            ext = ext.upper()
        return f"{stem}.{ext}".encode()

    def content(self, ext: str, size: int) -> bytes:
        """Decoded bytes of an attachment of `size` bytes."""
        r = self.rng
        if ext == "bmp" and size >= 54 + 12:
            return self.bitmap(size)
        if ext == "txt":
            return self.text(size)
        body = r.randbytes(size)
        signatures = {"jpg": b"\xff\xd8\xff\xe0", "pdf": b"%PDF-1.4\n", "zip": b"PK\x03\x04",
                      "png": b"\x89PNG\r\n\x1a\n"}
        sig = signatures.get(ext, b"")
        return (sig + body[len(sig):])[:size] if size >= len(sig) else body

    def bitmap(self, size: int) -> bytes:
        """An uncompressed 24-bit Windows bitmap of about `size` bytes, random pixels."""
        width = 64
        row = width * 3
        height = max(1, (size - 54) // row)
        pixels = self.rng.randbytes(row * height)
        le = lambda v, n: v.to_bytes(n, "little", signed=True)
        header = (b"BM" + le(54 + len(pixels), 4) + le(0, 4) + le(54, 4) + le(40, 4) +
                  le(width, 4) + le(height, 4) + le(1, 2) + le(24, 2) + le(0, 4) +
                  le(len(pixels), 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4))
        return header + pixels

    # ----- message parts ------------------------------------------------------------

    def attachment_part(self, boundary: bytes, ext: str, size: int, msg_no: int,
                        forwarded: bool) -> tuple[bytes, int]:
        """One part (delimiter line included) and the count of its base64 body bytes."""
        ctype, is_b64 = TYPES[ext]
        name = self.attachment_name(ext)
        data = self.content(ext, size)
        r = self.rng
        head = [b"--" + boundary]
        if r.random() < 0.5:
            head += [f"Content-Type: {ctype};".encode(), b' name="' + name + b'"']
        else:
            head += [f"Content-Type: {ctype}; name=\"".encode() + name + b'"']
        head.append(b"Content-Transfer-Encoding: " + (b"base64" if is_b64 else b"7bit"))
        if r.random() < 0.7:
            disposition = b"attachment" if r.random() < 0.6 else b"inline"
            head += [b"Content-Disposition: " + disposition + b";",
                     b' filename="' + name + b'"']
        body = base64.encodebytes(data) if is_b64 else data
        self.stats.attachments += 1
        self.stats.largest_decoded = max(self.stats.largest_decoded, len(data))
        self.stats.manifest.append((msg_no, name.decode("latin-1"),
                                    "base64" if is_b64 else "text", len(data), int(forwarded)))
        part = b"\n".join(head) + b"\n\n" + body
        b64 = len(body) + (body.count(b"\n") if self.eol == b"\r\n" else 0) if is_b64 else 0
        return part, b64

    def text_part(self, boundary: bytes, size: int) -> bytes:
        charset = self.rng.choice((b"ISO-8859-1", b"us-ascii", b"windows-1252"))
        return (b"--" + boundary + b"\nContent-Type: text/plain; charset=" + charset +
                b"; format=flowed\nContent-Transfer-Encoding: 7bit\n\n" + self.text(size) + b"\n")

    def headers(self, boundary: bytes | None, status: bytes | None) -> bytes:
        sep, date = self.when()
        lines = []
        if status is not None:
            lines += [b"From - " + sep, b"X-Mozilla-Status: " + status,
                      b"X-Mozilla-Status2: 00000000"]
        lines += [b"Message-ID: <" + f"{self.rng.getrandbits(48):012x}".encode() +
                  b"@vantrel.test>", b"Date: " + date, b"From: " + self.address(),
                  b"User-Agent: Mailgen/1.0", b"MIME-Version: 1.0", b"To: " + self.address(),
                  b"Subject: " + self.subject()]
        if status is not None:
            self.override_fields(lines)
        if boundary is None:
            lines += [b"Content-Type: text/plain; charset=ISO-8859-1; format=flowed",
                      b"Content-Transfer-Encoding: 7bit"]
        elif self.rng.random() < 0.5:
            lines += [b"Content-Type: multipart/mixed;", b' boundary="' + boundary + b'"']
        else:
            lines += [b'Content-Type: multipart/mixed; boundary="' + boundary + b'"']
        return b"\n".join(lines) + b"\n\n"

    def override_fields(self, lines: list[bytes]) -> None:
        """--dates, --senders and --recipients: the fields of a top-level message as given,
        the n-th message taking the n-th value (round again when the values run out)."""
        n = self.stats.messages - 1
        for option, name in (("dates", b"Date: "), ("senders", b"From: "),
                             ("recipients", b"To: ")):
            values = getattr(self.args, option)
            if not values:
                continue
            value = values.split("|")[n % len(values.split("|"))].encode("utf-8")
            at = next(i for i, line in enumerate(lines) if line.startswith(name))
            if option == "dates" and value == b"none":
                del lines[at]
            else:
                lines[at] = name + value

    def attachment_sizes(self) -> list[tuple[str, int]]:
        lo, hi = self.args.attachments
        count = self.rng.randint(max(lo, 1), max(hi, 1))
        size_lo, size_hi = self.size_range
        return [(self.rng.choice(self.types), self.rng.randint(size_lo, size_hi))
                for _ in range(count)]

    def multipart_body(self, boundary: bytes, msg_no: int, forwarded: bool,
                       share_goal: float) -> tuple[bytes, int]:
        """The parts of one multipart/mixed message after its header block."""
        parts = []
        b64_total = 0
        for ext, size in self.attachment_sizes():
            part, b64 = self.attachment_part(boundary, ext, size, msg_no, forwarded)
            parts.append(part)
            b64_total += b64
        other = sum(len(p) for p in parts) - b64_total
        text_size = self.text_size_for(b64_total, other, share_goal)
        body = [b"This is a multi-part message in MIME format.\n", self.text_part(boundary,
                                                                                  text_size)]
        body += parts
        return b"".join(body), b64_total

    def text_size_for(self, b64: int, other: int, share_goal: float) -> int:
        """Text that brings the running share of base64 bytes towards the goal."""
        minimum = self.rng.randint(80, 600)
        if share_goal <= 0.0 or b64 == 0:
            return self.rng.randint(200, 3000)
        want_total = (self.stats.base64_bytes + b64) / share_goal
        missing = int(want_total - self.stats.total_bytes - b64 - other - 600)
        return max(minimum, missing)

    def forwarded_part(self, boundary: bytes, msg_no: int) -> tuple[bytes, int]:
        inner = self.boundary()
        body, b64 = self.multipart_body(inner, msg_no, True, 1.0)
        name = self.rng.choice((b"Forwarded message.eml", b"fwd.eml", b"Re: minutes.eml"))
        head = (b"--" + boundary + b"\nContent-Type: message/rfc822;\n name=\"" + name +
                b"\"\nContent-Transfer-Encoding: 7bit\nContent-Disposition: inline;\n"
                b" filename=\"" + name + b"\"\n\n")
        self.stats.forwarded += 1
        return head + self.headers(inner, None) + body + b"--" + inner + b"--\n\n", b64

    def message(self, msg_no: int) -> bytes:
        r = self.rng
        args = self.args
        expunged = r.random() < args.expunged
        status = b"0009" if expunged else r.choice((b"0001", b"0001", b"0003", b"0011"))
        has_attachments = args.share > 0.0 and r.random() >= args.plain
        self.stats.messages += 1
        self.stats.expunged += int(expunged)
        if not has_attachments:
            text = self.text(r.randint(200, 3000))
            data = self.headers(None, status) + text + b"\n"
            b64 = 0
        else:
            boundary = self.boundary()
            body, b64 = self.multipart_body(boundary, msg_no, False, args.share)
            if r.random() < args.forwarded:
                fwd, fwd_b64 = self.forwarded_part(boundary, msg_no)
                body += fwd
                b64 += fwd_b64
            data = self.headers(boundary, status) + body + b"--" + boundary + b"--\n\n"
        if self.eol != b"\n":
            data = data.replace(b"\n", self.eol)
        self.stats.base64_bytes += b64
        self.stats.total_bytes += len(data)
        return data

    # ----- the whole file -----------------------------------------------------------

    def run(self, out) -> None:
        args = self.args
        self.size_range = args.attachment_size or (1 << 10, 2 << 20)
        if args.size and args.messages and not args.attachment_size:
            # Centre the attachment sizes so that N messages come out near the size.
            lo, hi = args.attachments
            per_message = (max(lo, 1) + max(hi, 1)) / 2 * (1.0 - args.plain)
            if per_message > 0 and args.share > 0:
                mean = int(args.size * args.share / args.messages / per_message * 0.74)
                self.size_range = (max(1, mean // 2), max(1, mean * 3 // 2))
        n = 0
        while True:
            if args.messages and n >= args.messages:
                break
            if not args.messages and self.stats.total_bytes >= args.size:
                break
            n += 1
            out.write(self.message(n))


class StyledGenerator(Styles, Generator):
    """Messages in the styles of today's clients, any separator form and any line ends.

    Builds every message with LF line ends and turns them into the file's at the end, so
    the styles never deal with line ends. `--style legacy` alone gives the bytes of the
    default generator."""

    def __init__(self, args: argparse.Namespace):
        super().__init__(args)
        self.file_eol = self.eol

    def message(self, msg_no: int) -> bytes:
        r = self.rng
        style = self.args.style or "legacy"
        if style == "mixed":
            style = r.choice(STYLES + ("oddity",))
        if style == "legacy":
            data = Generator.message(self, msg_no)
            if self.args.separator == "standard":
                first = data.index(b"\n")
                data = b"From anna@example.com " + data[7:first] + data[first:]
            # The classic messages come with the file's line ends already.
            return self.with_line_ends(data) if self.args.line_ends == "mixed" else data
        else:
            when, people = self.moment(), self.pick_people(3)
            part = getattr(self, style)(msg_no, people, when)
            if style == "thunderbird":
                expunged = r.random() < self.args.expunged
                status = r.choice(EXPUNGED_STATUS if expunged else KEPT_STATUS)
                self.stats.expunged += int(expunged)
                part.headers[:0] = [b"X-Mozilla-Status: " + status,
                                    b"X-Mozilla-Status2: 00000000", b"X-Mozilla-Keys: "]
            self.stats.messages += 1
            sender = people[0][1] + "@example.org"
            data = self.separator(when, sender, style) + b"\n" + part.serialize() + b"\n"
        data = self.with_line_ends(data)
        self.stats.total_bytes += len(data)
        return data

    def with_line_ends(self, data: bytes) -> bytes:
        if self.args.line_ends != "mixed":
            return data.replace(b"\n", self.file_eol) if self.file_eol != b"\n" else data
        data = data.replace(b"\r\n", b"\n")
        # Mail appended by different programs: each message has its own line ends, and a
        # few lines of it the other kind.
        main, other = (b"\r\n", b"\n") if self.rng.random() < 0.5 else (b"\n", b"\r\n")
        lines = data.split(b"\n")
        last = lines.pop()
        return b"".join(line + (other if self.rng.random() < 0.1 else main)
                        for line in lines) + last

    def run(self, out) -> None:
        if not self.args.no_final_line_end:
            return super().run(out)

        class Held:
            """Holds back the last message so that its final line ends can go."""
            data = b""

            def write(self, data):
                out.write(self.data)
                self.data = data

        held = Held()
        super().run(held)
        out.write(held.data.rstrip(b"\r\n"))


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(
        prog="mailgen",
        description="Write a deterministic mbox mail file of generated messages.",
        epilog="Examples:\n"
               "  mailgen.py --size 1G --share 0.7 -o big.mbox\n"
               "  mailgen.py --messages 20 --expunged 0.2 --forwarded 0.3 --seed 7 -o small.mbox\n"
               "Sizes accept K, M and G suffixes (binary units). jpg, png, pdf and zip contents\n"
               "are random bytes behind the format's signature, not decodable files; bmp\n"
               "attachments are valid 24-bit bitmaps; txt attachments are 7bit text.",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("-o", "--output", default="-", help="file to write (default: standard output)")
    p.add_argument("--size", type=parse_size, default=0,
                   help="total size to reach (messages are added until the file is at least "
                        "this large)")
    p.add_argument("--messages", type=int, default=0,
                   help="number of messages (top-level, expunged ones included)")
    p.add_argument("--share", type=fraction, default=0.7,
                   help="share of the file's bytes in base64 attachment bodies (default 0.7)")
    p.add_argument("--attachments", type=parse_count_range, default=(1, 3), metavar="MIN[:MAX]",
                   help="attachments per multipart message (default 1:3)")
    p.add_argument("--attachment-size", type=parse_range, default=None, metavar="MIN[:MAX]",
                   help="decoded size of each attachment (default 1K:2M)")
    p.add_argument("--types", default="jpg,pdf,zip,bin,bmp,txt",
                   help="comma-separated attachment types to choose from (known: "
                        + ",".join(sorted(TYPES)) + ")")
    p.add_argument("--plain", type=fraction, default=0.2,
                   help="share of messages that are single-part text without attachments")
    p.add_argument("--expunged", type=fraction, default=0.05,
                   help="share of messages marked expunged (X-Mozilla-Status: 0009)")
    p.add_argument("--forwarded", type=fraction, default=0.1,
                   help="share of multipart messages that end in a forwarded mail "
                        "(a named message/rfc822 part with attachments of its own)")
    p.add_argument("--encoded-words", type=fraction, default=0.1,
                   help="share of subjects and names written as encoded words or raw "
                        "windows-1252 text")
    p.add_argument("--line-ends", choices=("crlf", "lf", "mixed"), default="crlf",
                   help="line ends of the file; mixed gives each message CR LF or LF and a "
                        "few of its lines the other kind")
    p.add_argument("--style", choices=STYLES + ("mixed",), default=None,
                   help="write messages as the named mail client does (mixed: any of them, "
                        "and the rare forms MIME allows); without it, the classic messages")
    p.add_argument("--separator", choices=("legacy", "standard"), default="legacy",
                   help='separator lines "From - <date>" (legacy) or "From <sender> <date>" '
                        "as mbox readers know them, Gmail's export form in its style")
    p.add_argument("--no-final-line-end", action="store_true",
                   help="the file's last line ends without a line end")
    for option, field_name in (("--dates", "Date"), ("--senders", "From"),
                               ("--recipients", "To")):
        p.add_argument(option, metavar="V1|V2|...",
                       help=f"the {field_name} fields of the messages, the n-th message taking "
                            "the n-th value, round again" +
                            (' ("none": no Date field)' if field_name == "Date" else "") +
                            "; classic messages only")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--manifest", help="also write a TSV of the attachments: message, name, "
                                      "encoding, decoded_bytes, forwarded")
    p.add_argument("--quiet", action="store_true", help="no summary on standard error")
    args = p.parse_args(argv)
    if not args.size and not args.messages:
        p.error("give --size or --messages (or both)")

    styled = (args.style or args.separator != "legacy" or args.line_ends == "mixed" or
              args.no_final_line_end)
    gen = StyledGenerator(args) if styled else Generator(args)
    if args.output == "-":
        gen.run(sys.stdout.buffer)
    else:
        with open(args.output, "wb", buffering=1 << 20) as out:
            gen.run(out)
    s = gen.stats
    if args.manifest:
        with open(args.manifest, "w", encoding="utf-8") as m:
            m.write("message\tname\tencoding\tdecoded_bytes\tforwarded\n")
            for row in s.manifest:
                m.write("\t".join(str(v) for v in row) + "\n")
    if not args.quiet:
        share = s.base64_bytes / s.total_bytes if s.total_bytes else 0.0
        print(f"mailgen: {s.messages} messages ({s.expunged} expunged, {s.forwarded} with a "
              f"forwarded mail), {s.attachments} attachments, {s.total_bytes} bytes, "
              f"{share:.1%} in base64 bodies, largest attachment {s.largest_decoded} bytes",
              file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
