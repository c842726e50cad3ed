"""What Python's email package reads in a mail file, for the checks of the engine's output.

Splits mbox files at separator lines as mbox readers recognise them ("From " and a date),
decodes header text with email.header, finds the parts Python sees as attachments, and
reads the check driver's log.
"""
import email
import email.header
import email.policy
import email.utils
import re

_DATE = (rb"(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"
         rb" +\d{1,2} \d{1,2}:\d\d(?::\d\d)?(?: [+-]\d{4})? \d{4}")
SEPARATOR = re.compile(rb"^From (?:\"[^\"]*\"\S*|\S+) +" + _DATE + rb"\b.*$", re.M)
_FOLD = re.compile(r"\r?\n(?=[ \t])")


class _Unfolding(email.policy.Compat32):
    """compat32, with Content-Type and Content-Disposition unfolded as RFC 5322 says (the
    line end goes, the blank stays), so that a value folded inside its quotes reads whole."""

    def header_fetch_parse(self, name, value):
        if name.lower() in ("content-type", "content-disposition") and isinstance(value, str):
            value = _FOLD.sub("", value)
        return super().header_fetch_parse(name, value)


POLICY = _Unfolding()


def split_mbox(data):
    """The messages of a mail file: (chunk, message) with the chunk from the separator line
    up to the next separator, the message without its separator line."""
    starts = [m.start() for m in SEPARATOR.finditer(data)]
    out = []
    for i, start in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else len(data)
        chunk = data[start:end]
        newline = chunk.find(b"\n")
        out.append((chunk, chunk[newline + 1:] if newline >= 0 else b""))
    return out


def parse(message_bytes):
    return email.message_from_bytes(message_bytes, policy=POLICY)


def header_block(message_bytes):
    match = re.search(rb"\r?\n\r?\n", message_bytes)
    return message_bytes[:match.start()] if match else message_bytes


def raw_field(message_bytes, name):
    """The first header field `name` of the message's own header block, unfolded, as bytes;
    None when there is none."""
    block = header_block(message_bytes)
    lines = re.split(rb"\r?\n", block)
    for i, line in enumerate(lines):
        if line.lower().startswith(name.lower().encode() + b":"):
            value = line[len(name) + 1:]
            for more in lines[i + 1:]:
                if not more[:1] in (b" ", b"\t"):
                    break
                value += more
            return value
    return None


def is_expunged(message_bytes):
    value = raw_field(message_bytes, "X-Mozilla-Status")
    if value is None:
        return False
    digits = value.strip()[:4]
    try:
        return bool(int(digits, 16) & 0x0008)
    except ValueError:
        return False


def decode_text(text):
    """Header text decoded by email.header: RFC 2047 words in their charsets, us-ascii and
    ISO-8859-1 read as windows-1252 as mail readers do, a charset's language suffix ignored."""
    out = []
    for chunk, charset in email.header.decode_header(text):
        if isinstance(chunk, str):
            out.append(chunk)
        elif charset is None:
            out.append(chunk.decode("raw-unicode-escape"))
        else:
            charset = charset.split("*")[0].lower()
            if charset in ("us-ascii", "iso-8859-1", "latin-1", "latin1"):
                charset = "cp1252"
            try:
                out.append(chunk.decode(charset, "replace"))
            except LookupError:
                out.append(chunk.decode("latin-1"))
    return "".join(out)


def decode_raw(raw):
    """Raw header bytes: valid UTF-8 is UTF-8, anything else windows-1252 byte by byte."""
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("cp1252", "replace")
    return decode_text(text)


def blanks(text):
    return " ".join(text.split())


def attachment_name(part):
    """Python's name of a part, RFC 2047 words inside it decoded; None for no name. An empty
    filename gives way to the Content-Type name, as mail readers take it."""
    name = part.get_filename()
    if not name:
        typed = part.get_param("name")
        if typed is not None:
            name = email.utils.collapse_rfc2231_value(typed)
    if name is None:
        return None
    if isinstance(name, str):
        name = name.encode("utf-8", "surrogateescape")
    return decode_raw(name).strip()


SEALED_BLOCKS = ("application/pkcs7-mime", "application/x-pkcs7-mime")

# The extensions of untitled files, as the engine gives them.
UNTITLED_EXTENSIONS = {
    "application/pdf": "pdf", "application/zip": "zip", "image/jpeg": "jpg", "image/png": "png",
    "image/gif": "gif", "image/bmp": "bmp", "text/plain": "txt", "text/html": "html",
}


def is_untitled_attachment(part, container):
    """An unnamed leaf that mail readers list as an attachment: Content-Disposition attachment,
    or neither text, multipart nor message directly in a multipart/mixed; never a part of
    multipart/alternative or multipart/related."""
    if container is None:
        return False
    around = container.get_content_type()
    if around in ("multipart/alternative", "multipart/related"):
        return False
    ctype = part.get_content_type()
    if ctype.startswith(("multipart/", "message/")):
        return False
    if part.get_content_disposition() == "attachment":
        return True
    declared = part.get("Content-Type") is not None
    return around == "multipart/mixed" and declared and not ctype.startswith("text/")


def offered_parts(message):
    """(part, enclosing multipart or None, name) of each attachment the engine must offer, in
    order: named parts outside signed and encrypted multiparts and S/MIME blocks, untitled
    files under the name "Part N.M" of their place, named forwarded mails and what is inside
    them (Keep walks into them), and nothing of a message after a forwarded mail."""
    out = []
    done = [False]

    def visit(part, container, number):
        if done[0]:
            return
        ctype = part.get_content_type()
        if ctype in ("multipart/signed", "multipart/encrypted") or ctype in SEALED_BLOCKS:
            return
        if ctype == "message/rfc822" and part.is_multipart():
            name = attachment_name(part)
            if name:
                out.append((part, container, name))
            for inner in part.get_payload():
                visit(inner, None, number)
            done[0] = True
            return
        if part.is_multipart():
            for n, child in enumerate(part.get_payload(), 1):
                visit(child, part, f"{number}.{n}")
            return
        name = attachment_name(part)
        if name:
            out.append((part, container, name))
        elif is_untitled_attachment(part, container):
            out.append((part, container, f"Part {number}"))

    visit(message, None, "1")
    return out


def unescape(field):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "r": "\r", "n": "\n"}.get(m[1], m[1]), field)


def read_log(path):
    """The driver's records: stops [(index, name, action, path, message count)] and the
    fields shown per message {count: (sender, recipient, subject)}."""
    stops, mails = [], {}
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            fields = [unescape(x) for x in line.rstrip("\n").split("\t")]
            if fields[0] == "stop":
                count = int(fields[5]) if len(fields) > 5 and fields[5].isdigit() else 0
                stops.append((int(fields[1]), fields[2], fields[3], fields[4], count))
            elif fields[0] == "mail":
                mails[int(fields[1])] = tuple(fields[2:5])
    return stops, mails


def qp_decoded(raw):
    """Quoted-printable decoded as RFC 2045 6.7 says, each hard line break written with the
    line end it has in the mail file."""
    out = bytearray()
    for line in re.findall(rb"[^\n]*\n|[^\n]+$", raw):
        eol = b"\r\n" if line.endswith(b"\r\n") else b"\n" if line.endswith(b"\n") else b""
        text = line[:len(line) - len(eol)].rstrip(b" \t")
        soft = text.endswith(b"=")
        if soft:
            text = text[:-1]
        out += re.sub(rb"=([0-9A-Fa-f]{2})", lambda m: bytes([int(m[1], 16)]), text)
        if not soft:
            out += eol
    return bytes(out)


def raw_body(part):
    """A leaf part's body bytes as they stand in the mail (without the line end that belongs
    to the next delimiter line)."""
    payload = part.get_payload()
    if isinstance(payload, str):
        return payload.encode("ascii", "surrogateescape")
    return payload


def expected_detached(part):
    """The bytes a detached file may hold: base64 decoded exactly; quoted-printable decoded
    with the mail's line ends; other encodings as their lines. The last line's line end
    belongs to the delimiter in MIME, so a file may hold it or not."""
    cte = part.get("Content-Transfer-Encoding", "7bit").strip().lower()
    if cte == "base64":
        return [part.get_payload(decode=True)]
    body = raw_body(part)
    data = qp_decoded(body) if cte == "quoted-printable" else body
    return [data, data + b"\n", data + b"\r\n"]
