"""Messages written the way today's mail clients write them.

Each style follows real headers of its client (quoted beside each builder). The messages are
built as MIME trees with LF line ends; `StyledGenerator.message` adds the separator line and
the file's line ends. All choices come from the generator's seeded random source.
"""

from __future__ import annotations

import base64

from mime_tree import (Part, base64_lines, encoded_words, fold_words, lower_hex_q,
                       percent_encode, quoted_printable, rfc2231_pieces)

STYLES = ("thunderbird", "gmail", "outlook", "apple", "mutt", "python", "legacy")

PEOPLE = (
    ("Jürgen Müller", "juergen.mueller"), ("François Lefèvre", "f.lefevre"),
    ("Zoë Ångström", "zoe"), ("Łukasz Żółć", "lukasz"), ("José Núñez", "jose.nunez"),
    ("Дмитрий Иванов", "dmitri"), ("Ελένη Παπαδοπούλου", "eleni"), ("山田太郎", "yamada"),
    ("김민준", "minjun"), ("Anna Berg", "anna"), ("Carl Dorn", "carl"), ("Søren Dahl", "soren"),
    ("Olof Persson", "olof"), ("Mia Nord", "mia"),
)
SUBJECTS = (
    "Grüße aus München", "Rechnung März 2026", "Réunion d'équipe – ordre du jour",
    "Отчёт за третий квартал", "会議の議事録を送ります", "季度报告和预算", "Café ☕ und Kuchen 🎂",
    "Re: Budget 2025 – Entwurf", "Fwd: Präsentation für Donnerstag", "Photos from the trip",
    "Minutes of the meeting", "Invoice 4711", "Ürünler ve fiyatlar", "Søknad om permisjon",
)
# Texts in the charsets that older or regional clients still label their headers with.
REGIONAL = (
    ("Отчёт за квартал", "KOI8-R"), ("会議の議事録", "ISO-2022-JP"), ("見積書の件", "Shift_JIS"),
    ("季度报告", "GB18030"), ("季度報告", "Big5"), ("Cœur à l'ouvrage €", "ISO-8859-15"),
    ("Café – prices €", "windows-1252"), ("Grüße aus Köln", "ISO-8859-1"),
)
NAMES = (
    "Rechnung März 2026.pdf", "Budget 2025 – Entwurf.docx", "Präsentation Q3.pdf",
    "фото отпуск.jpg", "報告書.pdf", "résumé.pdf", "IMG_0042.JPG", "report.pdf", "data.zip",
    "Quarterly financial statement and management commentary 2025 final v3.pdf",
    "Scan 2026-03-14 Übersicht der Maßnahmen und Zuständigkeiten im Projekt.pdf",
    "Screenshot 2026-03-14 at 10.22.31.png", "😀 party.png", "notes.txt",
)
TYPES = {"pdf": "application/pdf", "docx": "application/vnd.openxmlformats-officedocument"
         ".wordprocessingml.document", "jpg": "image/jpeg", "png": "image/png",
         "zip": "application/zip", "txt": "text/plain"}
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
DAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
# X-Mozilla-Status values; those with the flag 0x0008 mark an expunged message.
KEPT_STATUS = (b"0001", b"0003", b"0011", b"0005", b"0000", b"8001", b"1001")
EXPUNGED_STATUS = (b"0008", b"0009", b"000b", b"000D", b"000f", b"0019")


class Styles:
    """The style builders; mixed into the generator, they use its `rng` and `content`."""

    # ----- words, people and names ------------------------------------------------------

    def pick_people(self, count):
        return [self.rng.choice(PEOPLE) for _ in range(count)]

    def moment(self):
        r = self.rng
        year, month, day = r.randint(2019, 2026), r.randint(1, 12), r.randint(1, 28)
        hh, mm, ss = r.randint(0, 23), r.randint(0, 59), r.randint(0, 59)
        wday = DAYS[(year * 365 + month * 31 + day) % 7]
        return wday, MONTHS[month - 1], day, hh, mm, ss, year

    def date_header(self, when) -> bytes:
        wday, mon, day, hh, mm, ss, year = when
        return f"Date: {wday}, {day} {mon} {year} {hh:02d}:{mm:02d}:{ss:02d} +0200".encode()

    def separator(self, when, sender: str, style: str) -> bytes:
        wday, mon, day, hh, mm, ss, year = when
        if self.args.separator == "legacy":
            return f"From - {wday} {mon} {day:02d} {hh:02d}:{mm:02d}:{ss:02d} {year}".encode()
        if style == "gmail":
            # Gmail's export: "From 1696262227155488113@xxx Mon Oct 02 15:57:07 +0000 2023"
            ident = self.rng.getrandbits(60)
            return (f"From {ident}@xxx {wday} {mon} {day:02d} {hh:02d}:{mm:02d}:{ss:02d} "
                    f"+0000 {year}").encode()
        # The classic form, day of month padded with a blank: "Mon Oct  2 15:57:07 2023"
        return f"From {sender} {wday} {mon} {day:2d} {hh:02d}:{mm:02d}:{ss:02d} {year}".encode()

    def mail_address(self, person, encode, domain="example.org") -> bytes:
        name, user = person
        addr = f"<{user}@{domain}>".encode()
        if name.isascii():
            return name.encode() + b" " + addr
        return b" ".join(encode(name)) + b" " + addr

    def subject_text(self) -> str:
        return self.rng.choice(SUBJECTS)

    def body_text(self, size: int) -> bytes:
        """Text lines, now and then with an escaped ">From " line and a "From " line that
        carries no date, both plain body text to every mbox reader."""
        text = self.text(size)
        r = self.rng
        if r.random() < 0.3:
            text += b">From sender@example.org Mon Oct  2 15:57:07 2023 the old notes said so.\n"
        if r.random() < 0.3:
            text += b"From here on we meet on Mondays.\n"
        return text

    def file_name(self) -> str:
        return self.rng.choice(NAMES)

    def payload_for(self, name: str):
        ext = name.rsplit(".", 1)[-1].lower()
        lo, hi = self.size_range
        size = self.rng.randint(lo, hi)
        ctype = TYPES.get(ext, "application/octet-stream")
        data = self.text(size) if ext == "txt" else self.content(ext, size)
        return ctype, data

    def note_attachment(self, msg_no, name, data, encoding, forwarded):
        self.stats.attachments += 1
        self.stats.largest_decoded = max(self.stats.largest_decoded, len(data))
        self.stats.manifest.append((msg_no, name, encoding, len(data), int(forwarded)))

    # ----- parts shared by several styles -----------------------------------------------

    def plain_part(self, charset=b"utf-8", extra=(), encoding=b"7bit", flowed=False) -> Part:
        ctype = b"Content-Type: text/plain; charset=" + charset
        if flowed:
            ctype += b"; format=flowed"
        body = self.body_text(self.rng.randint(100, 1500))
        if encoding == b"quoted-printable":
            body = quoted_printable(body)
        return Part([ctype, b"Content-Transfer-Encoding: " + encoding, *extra], body)

    def html_part(self, charset=b"utf-8", encoding=b"7bit") -> Part:
        words = self.text(self.rng.randint(80, 600)).replace(b"\n", b" ").strip()
        body = b"<html><head></head><body><p>" + words + b"</p></body></html>\n"
        if encoding == b"quoted-printable":
            body = quoted_printable(body)
        return Part([b"Content-Type: text/html; charset=" + charset,
                     b"Content-Transfer-Encoding: " + encoding], body)

    def attachment(self, msg_no, headers_for, forwarded=False, name=None, width=76,
                   allow_qp=False) -> Part:
        """A named part whose header lines `headers_for(name, ctype, cte)` writes."""
        name = name or self.file_name()
        ctype, data = self.payload_for(name)
        if ctype == "text/plain" and allow_qp:
            body, cte = quoted_printable(data), "quoted-printable"
            ctype += "; charset=utf-8"
        elif ctype == "text/plain":
            body, cte = data, "7bit"
        else:
            body, cte = base64_lines(data, width), "base64"
        self.note_attachment(msg_no, name, data, cte, forwarded)
        return Part(headers_for(name, ctype.encode(), cte.encode()), body)

    def as_message(self, headers, body: Part) -> Part:
        """A message: its own header lines, then the body entity's header lines."""
        return Part(headers + body.headers, body.body, body.children, body.boundary,
                    body.preamble, body.epilogue)

    def multipart(self, subtype: bytes, boundary: bytes, children, fold=True,
                  params=b"", preamble=b"") -> Part:
        sep = b";\n\t" if fold == "tab" else b";\n " if fold else b"; "
        ctype = b"Content-Type: multipart/" + subtype + params + sep + b'boundary="' + \
            boundary + b'"'
        return Part([ctype], children=children, boundary=boundary, preamble=preamble)

    def random_token(self, length, alphabet) -> bytes:
        return "".join(self.rng.choice(alphabet) for _ in range(length)).encode()

    # ----- Thunderbird --------------------------------------------------------------------
    # Based on mail written by Thunderbird 115: 'boundary="------------Jz3CDBuB9UiBMOFbl1ZGSG2J"'
    # (dashes and 24 letters or digits), 'Content-Type: application/pdf; name="=?UTF-8?B?…?="'
    # with the words folded inside the quotes, next to 'Content-Disposition: attachment;' and
    # ' filename*0*=UTF-8''…;' ' filename*1*=…' pieces (the corpus sample
    # lkml_fwd_thunderbird15_ew_name_rfc2231_filename.eml has the same pair with ISO-8859-1),
    # names in Q words with lower-case hex '=?UTF-8?Q?J=c3=bcrgen_M=c3=bcller?=', and
    # X-Mozilla-Status / X-Mozilla-Status2 / X-Mozilla-Keys lines at the top.

    def tb_boundary(self):
        alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
        return b"------------" + self.random_token(24, alphabet)

    def tb_encode(self, text):
        return [lower_hex_q(w) for w in encoded_words(text, "UTF-8", "Q")]

    def tb_attachment_headers(self, name, ctype, cte):
        if name.isascii() and len(name) < 60:
            return [b"Content-Type: " + ctype + b'; name="' + name.encode() + b'"',
                    b'Content-Disposition: attachment; filename="' + name.encode() + b'"',
                    b"Content-Transfer-Encoding: " + cte]
        if name.isascii():
            pieces = rfc2231_pieces("filename", name, quoted_plain=True)
            quoted_name = name.encode()
        else:
            pieces = rfc2231_pieces("filename", name, "UTF-8")
            quoted_name = b"\n ".join(encoded_words(name, "UTF-8", "B", limit=60))
        return [b"Content-Type: " + ctype + b'; name="' + quoted_name + b'"',
                b"Content-Disposition: attachment;\n " + b";\n ".join(pieces),
                b"Content-Transfer-Encoding: " + cte]

    def thunderbird(self, msg_no, people, when):
        sender, recipient, other = people
        children = [self.plain_part(b"UTF-8", flowed=True)]
        for _ in range(self.rng.randint(1, 3)):
            children.append(self.attachment(msg_no, self.tb_attachment_headers, width=72))
        if self.rng.random() < self.args.forwarded:
            children.append(self.tb_forwarded(msg_no))
        body = self.multipart(b"mixed", self.tb_boundary(), children,
                              fold=self.rng.random() < 0.5, preamble=b"This is a multi-part "
                              b"message in MIME format.\n")
        subject = self.subject_text()
        to = b"To: " + self.mail_address(recipient, self.tb_encode)
        if self.rng.random() < 0.5:
            to += b",\n " + self.mail_address(other, self.tb_encode, "example.com")
        headers = [b"Message-ID: <" + self.random_token(12, "0123456789abcdef") +
                   b"@example.org>", self.date_header(when), b"MIME-Version: 1.0",
                   b"User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 "
                   b"Thunderbird/115.3.1", b"Content-Language: de-DE", to,
                   b"From: " + self.mail_address(sender, self.tb_encode),
                   fold_words(b"Subject", self.tb_encode(subject) if not subject.isascii()
                              else subject.encode().split())]
        return self.as_message(headers, body)

    def tb_forwarded(self, msg_no) -> Part:
        """A forwarded mail as Thunderbird attaches it: 'Content-Type: message/rfc822;
        charset=UTF-8; name="….eml"' with 'Content-Disposition: attachment; filename="….eml"'."""
        inner_children = [self.plain_part(b"UTF-8", flowed=True),
                          self.attachment(msg_no, self.tb_attachment_headers, True, width=72)]
        inner = self.as_message(
            [b"Date: Mon, 2 Oct 2023 15:57:07 +0200", b"From: Anna Berg <anna@example.org>",
             b"To: Carl Dorn <carl@example.com>", b"Subject: Minutes", b"MIME-Version: 1.0"],
            self.multipart(b"mixed", self.tb_boundary(), inner_children))
        head = [b'Content-Type: message/rfc822; charset=UTF-8; name="Minutes.eml"',
                b'Content-Disposition: attachment; filename="Minutes.eml"']
        self.stats.forwarded += 1
        return Part(head, inner.serialize())

    # ----- Gmail --------------------------------------------------------------------------
    # Based on mail sent from Gmail's web client: 'boundary="0000000000009c8b3f0606f5a1b2"'
    # (twelve zeros and sixteen hex digits), multipart/mixed > multipart/alternative,
    # 'Content-Type: application/pdf; name="=?UTF-8?Q?Rechnung_M=C3=A4rz_2026=2Epdf?="' with
    # the same encoded word as 'Content-Disposition: attachment; filename="…"', then
    # 'Content-ID: <f_lmkq0a1b0>' and 'X-Attachment-Id: f_lmkq0a1b0'; screenshots pasted into
    # the text as multipart/related images with 'Content-ID: <ii_lmkq0a1b1>'. Its export
    # ("From 1844347792267117879@xxx", corpus mimekit/mbox/issue1189.mbox.txt) adds
    # X-GM-THRID and X-Gmail-Labels.

    def gm_boundary(self):
        return b"000000000000" + self.random_token(16, "0123456789abcdef")

    def gm_encode_name(self, text):
        return encoded_words(text, "UTF-8", "Q")

    def gm_attachment_headers(self, name, ctype, cte, inline=False):
        value = name.encode() if name.isascii() else b" ".join(
            encoded_words(name, "UTF-8", "Q", limit=200))
        tag = b"f_" + self.random_token(9, "0123456789abcdefghijklmnopqrstuvwxyz")
        disposition = b"inline" if inline else b"attachment"
        return [b"Content-Type: " + ctype + b'; name="' + value + b'"',
                b"Content-Disposition: " + disposition + b'; filename="' + value + b'"',
                b"Content-Transfer-Encoding: " + cte, b"Content-ID: <" + tag + b">",
                b"X-Attachment-Id: " + tag]

    def gmail(self, msg_no, people, when):
        sender, recipient, _ = people
        alternative = self.multipart(b"alternative", self.gm_boundary(),
                                     [self.plain_part(b'"UTF-8"'), self.html_part(b'"UTF-8"')],
                                     fold=False)
        if self.rng.random() < 0.4:
            shot = self.attachment(
                msg_no, lambda n, c, e: self.gm_attachment_headers(n, c, e, inline=True),
                name="image.png")
            alternative = self.multipart(b"related", self.gm_boundary(), [alternative, shot],
                                         fold=False)
        children = [alternative] + [self.attachment(msg_no, self.gm_attachment_headers)
                                    for _ in range(self.rng.randint(0, 2))]
        body = self.multipart(b"mixed", self.gm_boundary(), children, fold=False)
        subject = self.subject_text()
        subject_words = (encoded_words(subject, "UTF-8", "B") if not subject.isascii()
                         else subject.encode().split())
        headers = [b"X-GM-THRID: " + str(self.rng.getrandbits(60)).encode(),
                   b"X-Gmail-Labels: Inbox,Opened", b"MIME-Version: 1.0",
                   self.date_header(when), b"Message-ID: <CA" + self.random_token(
                       40, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") +
                   b"@mail.gmail.com>", fold_words(b"Subject", subject_words),
                   b"From: " + self.mail_address(sender, self.gm_encode_name, "gmail.com"),
                   b"To: " + self.mail_address(recipient, self.gm_encode_name)]
        return self.as_message(headers, body)

    # ----- Outlook ------------------------------------------------------------------------
    # Based on mail from Outlook / Exchange: 'boundary="_004_DB9PR10MB5434A1B2C3D4E5F6EURP_"'
    # for the mixed part, "_003_…" for related and "_000_…" for alternative, folded onto a
    # tab ('Content-Type: multipart/mixed;' '\tboundary="_004_…_"'); the signature picture
    # 'Content-Type: image/png; name="image001.png"', 'Content-Description: image001.png',
    # 'Content-Disposition: inline; filename="image001.png"; size=…; creation-date="…"',
    # 'Content-ID: <image001.png@01D9F53A.5E8C0B70>'; names as ISO-8859-1 or UTF-8 words in
    # quotes; forwarded mails attached as message/rfc822 without any name; subjects of
    # several B words folded over lines; Thread-Topic in raw text.

    def ol_encode(self, text):
        try:
            text.encode("iso-8859-1")
            return encoded_words(text, "iso-8859-1", "Q")
        except UnicodeEncodeError:
            return encoded_words(text, "utf-8", "B", split_characters=True)

    def ol_attachment_headers(self, name, ctype, cte, inline=False, cid=b""):
        value = name.encode() if name.isascii() else b" ".join(self.ol_encode(name))
        dates = (b'creation-date="Mon, 02 Oct 2023 15:57:06 GMT";\n\tmodification-date="Mon, '
                 b'02 Oct 2023 15:57:06 GMT"')
        lines = [b"Content-Type: " + ctype + b'; name="' + value + b'"',
                 b"Content-Description: " + value,
                 b"Content-Disposition: " + (b"inline" if inline else b"attachment") +
                 b';\n\tfilename="' + value + b'"; size=' +
                 str(self.rng.randint(100, 99999)).encode() + b";\n\t" + dates]
        if cid:
            lines.append(b"Content-ID: <" + cid + b">")
        return lines + [b"Content-Transfer-Encoding: " + cte]

    def outlook(self, msg_no, people, when):
        sender, recipient, other = people
        ident = self.random_token(24, "ABCDEF0123456789") + b"EURP"
        alternative = self.multipart(b"alternative", b"_000_" + ident + b"_",
                                     [self.plain_part(b'"iso-8859-1"', encoding=b"quoted-printable"),
                                      self.html_part(b'"iso-8859-1"', b"quoted-printable")],
                                     fold="tab")
        logo = self.attachment(msg_no, lambda n, c, e: self.ol_attachment_headers(
            n, c, e, True, b"image001.png@01D9F53A.5E8C0B70"), name="image001.png")
        related = self.multipart(b"related", b"_003_" + ident + b"_", [alternative, logo],
                                 fold="tab", params=b';\n\ttype="multipart/alternative"')
        children = [related] + [self.attachment(msg_no, self.ol_attachment_headers)
                                for _ in range(self.rng.randint(0, 2))]
        if self.rng.random() < self.args.forwarded:
            children.append(self.unnamed_forwarded(msg_no, [
                b"Content-Type: message/rfc822",
                b'Content-Disposition: attachment;\n\tcreation-date="Mon, 02 Oct 2023 15:57:06 '
                b'GMT";\n\tmodification-date="Mon, 02 Oct 2023 15:57:06 GMT"'],
                self.ol_attachment_headers))
        body = self.multipart(b"mixed", b"_004_" + ident + b"_", children, fold="tab")
        subject = self.subject_text()
        words = self.ol_encode(subject) if not subject.isascii() else subject.encode().split()
        headers = [fold_words(b"From", [self.mail_address(sender, self.ol_encode)]),
                   b"To: " + self.mail_address(recipient, self.ol_encode) + b",\n\t" +
                   self.mail_address(other, self.ol_encode, "example.com"),
                   fold_words(b"Subject", words), b"Thread-Topic: " + subject.encode(),
                   b"Thread-Index: AQHZ9TqM" + self.random_token(12, "ABCDEFGHIJKLMNOP"),
                   self.date_header(when), b"Message-ID: <" + ident + b"@DB9PR10MB5434.eurprd10."
                   b"prod.outlook.com>", b"Accept-Language: de-DE, en-US",
                   b"Content-Language: de-DE", b"MIME-Version: 1.0"]
        return self.as_message(headers, body)

    def unnamed_forwarded(self, msg_no, head, attachment_headers) -> Part:
        """A forwarded mail without a name, carrying an attachment of its own."""
        inner = self.as_message(
            [b"From: Mia Nord <mia@example.net>", b"To: Olof Persson <olof@example.org>",
             b"Subject: Scan", b"Date: Sun, 1 Oct 2023 09:12:44 +0000", b"MIME-Version: 1.0"],
            self.multipart(b"mixed", b"_004_INNER" + self.random_token(12, "0123456789") + b"_",
                           [self.plain_part(),
                            self.attachment(msg_no, attachment_headers, True)]))
        self.stats.forwarded += 1
        return Part(head, inner.serialize())

    # ----- Apple Mail ---------------------------------------------------------------------
    # Based on mail from Apple Mail 16: 'X-Mailer: Apple Mail (2.3731.700.6)',
    # 'Mime-Version: 1.0 (Mac OS X Mail 16.0 \(3731.700.6\))', 'Content-Type:
    # multipart/alternative;' '\tboundary="Apple-Mail=_DB070322-…"' (as quoted in a public
    # test of an Exchange-compatible server), an HTML message being alternative > [plain,
    # mixed > [html, attachment, html]]; attachments as 'Content-Disposition: attachment;'
    # '\tfilename*=utf-8''Pr%C3%A4sentation.pdf' (ASCII names unquoted, 'filename=report.pdf')
    # beside 'Content-Type: application/pdf;' '\tx-unix-mode=0644;' '\tname="=?utf-8?Q?…?="'.

    def apple_boundary(self):
        hexd = "0123456789ABCDEF"
        return b"Apple-Mail=_" + b"-".join(self.random_token(n, hexd) for n in (8, 4, 4, 4, 12))

    def apple_encode(self, text):
        return encoded_words(text, "utf-8", "Q")

    def apple_attachment_headers(self, name, ctype, cte):
        if name.isascii() and " " not in name:
            disposition, quoted = b"\tfilename=" + name.encode(), name.encode()
        else:
            disposition = b"\tfilename*=utf-8''" + percent_encode(name)
            quoted = b" ".join(encoded_words(name, "utf-8", "Q", limit=300))
        return [b"Content-Disposition: attachment;\n" + disposition,
                b"Content-Type: " + ctype + b";\n\tx-unix-mode=0644;\n\tname=\"" + quoted + b'"',
                b"Content-Transfer-Encoding: " + cte]

    def apple(self, msg_no, people, when):
        sender, recipient, _ = people
        subject = self.subject_text()
        headers = [b"From: " + self.mail_address(sender, self.apple_encode),
                   b"Content-Type: multipart/alternative;\n\tboundary=\"" +
                   (boundary := self.apple_boundary()) + b'"',
                   b"Mime-Version: 1.0 (Mac OS X Mail 16.0 \\(3731.700.6\\))",
                   b"Subject: " + (b" ".join(self.apple_encode(subject)) if not subject.isascii()
                                   else subject.encode()),
                   self.date_header(when),
                   b"Message-Id: <" + self.random_token(8, "0123456789ABCDEF") + b"@example.org>",
                   b"To: " + self.mail_address(recipient, self.apple_encode),
                   b"X-Mailer: Apple Mail (2.3731.700.6)"]
        if self.rng.random() < 0.2:
            return self.single_part_named(msg_no, headers[:1] + headers[2:])
        mixed = self.multipart(b"mixed", self.apple_boundary(), [
            self.html_part(b"us-ascii"),
            *[self.attachment(msg_no, self.apple_attachment_headers)
              for _ in range(self.rng.randint(1, 2))],
            self.html_part(b"us-ascii")], fold="tab")
        plain = self.plain_part(b"us-ascii")
        body = Part(headers, children=[plain, mixed], boundary=boundary)
        return body

    def single_part_named(self, msg_no, headers) -> Part:
        """A message whose whole body is one named file, as phones and scanners send it:
        'Content-Type: image/jpeg; name="bluedot.jpg"' in the message header."""
        data = self.content("jpg", self.rng.randint(*self.size_range))
        self.note_attachment(msg_no, "bluedot.jpg", data, "base64", False)
        return Part(headers + [b'Content-Type: image/jpeg; name="bluedot.jpg"',
                               b"Content-Transfer-Encoding: base64",
                               b'Content-Disposition: inline; filename="bluedot.jpg"'],
                    base64_lines(data))

    # ----- mutt ---------------------------------------------------------------------------
    # Based on mail from Mutt 2.2: 'User-Agent: Mutt/2.2.12 (2023-09-09)', a boundary of
    # sixteen letters and digits ('boundary="qDbXVdCdHGoSgWSk"'), names only on the
    # Content-Disposition line as mutt's sendlib writes them ('fprintf (f, "; filename%s=%s",
    # encode ? "*" : "", buffer)', so 'filename*=utf-8''Budget%202025%20%E2%80%93%20Entwurf.docx'),
    # quoted-printable for text attachments, PGP/MIME multipart/signed
    # ('micalg=pgp-sha256; protocol="application/pgp-signature"') and multipart/encrypted, and
    # forwarded mails attached as message/rfc822 with 'Content-Disposition: inline'.

    def mutt_boundary(self):
        return self.random_token(16, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")

    def mutt_encode(self, text):
        return encoded_words(text, "utf-8", "Q")

    def mutt_attachment_headers(self, name, ctype, cte):
        if name.isascii() and len(name) < 60:
            disposition = b'Content-Disposition: attachment; filename="' + name.encode() + b'"'
        elif len(name) < 60:
            disposition = b"Content-Disposition: attachment; filename*=utf-8''" + \
                percent_encode(name)
        else:
            disposition = b"Content-Disposition: attachment;\n\t" + b";\n\t".join(
                rfc2231_pieces("filename", name))
        lines = [b"Content-Type: " + ctype, disposition]
        return lines if cte == b"7bit" else lines + [b"Content-Transfer-Encoding: " + cte]

    def mutt(self, msg_no, people, when):
        sender, recipient, _ = people
        children = [self.plain_part(b"utf-8", [b"Content-Disposition: inline"], b"8bit")]
        children += [self.attachment(msg_no, self.mutt_attachment_headers, allow_qp=True)
                     for _ in range(self.rng.randint(1, 2))]
        if self.rng.random() < self.args.forwarded:
            children.append(self.unnamed_forwarded(
                msg_no, [b"Content-Type: message/rfc822", b"Content-Disposition: inline"],
                self.mutt_attachment_headers))
        body = self.multipart(b"mixed", self.mutt_boundary(), children, fold=False)
        kind = self.rng.random()
        if kind < 0.2:
            body = self.signed(msg_no, body)
        elif kind < 0.3:
            body = self.encrypted()
        subject = self.subject_text()
        raw = self.rng.random() < 0.3  # RFC 6532 headers, as mutt writes with send_charset=utf-8
        encode = (lambda t: [t.encode()]) if raw else self.mutt_encode
        headers = [self.date_header(when), b"From: " + self.mail_address(sender, encode),
                   b"To: " + self.mail_address(recipient, encode),
                   b"Subject: " + (subject.encode() if raw or subject.isascii() else
                                   b" ".join(self.mutt_encode(subject))),
                   b"Message-ID: <20231002155707.GA" + self.random_token(4, "0123456789") +
                   b"@host.example.org>", b"MIME-Version: 1.0",
                   b"Content-Disposition: inline", b"User-Agent: Mutt/2.2.12 (2023-09-09)"]
        return self.as_message(headers, body)

    def signed(self, msg_no, content: Part) -> Part:
        signature = Part([b'Content-Type: application/pgp-signature; name="signature.asc"',
                          b"Content-Description: PGP signature"],
                         b"-----BEGIN PGP SIGNATURE-----\n\n" + base64_lines(
                             self.rng.randbytes(90), 64) + b"-----END PGP SIGNATURE-----\n")
        return self.multipart(b"signed", self.mutt_boundary(), [content, signature], fold=True,
                              params=b'; micalg=pgp-sha256;\n protocol="application/pgp-'
                                     b'signature"')

    def encrypted(self) -> Part:
        armour = (b"-----BEGIN PGP MESSAGE-----\n\n" + base64_lines(self.rng.randbytes(300), 64) +
                  b"-----END PGP MESSAGE-----\n")
        return self.multipart(b"encrypted", self.mutt_boundary(), [
            Part([b"Content-Type: application/pgp-encrypted", b"Content-Description: PGP/MIME "
                  b"version identification"], b"Version: 1\n"),
            Part([b'Content-Type: application/octet-stream; name="encrypted.asc"',
                  b"Content-Description: OpenPGP encrypted message",
                  b'Content-Disposition: inline; filename="encrypted.asc"'], armour)],
            params=b'; protocol="application/pgp-encrypted"')

    # ----- Python's email package ---------------------------------------------------------
    # Based on what Python 3.11's EmailMessage writes (run locally): 'Content-Type:
    # multipart/mixed; boundary="===============1342855031594475485=="', 'Subject:
    # =?utf-8?b?R3LDvMOfZSBhdXMgTcO8bmNoZW4g4oCT?= Bericht', 'From: =?utf-8?q?J=C3=BCrgen_
    # M=C3=BCller?= <j@example.org>', attachments as 'Content-Type: application/pdf',
    # 'Content-Transfer-Encoding: base64', 'Content-Disposition: attachment;'
    # ' filename*=utf-8''Budget%202025%20%E2%80%93%20Entwurf.pdf' (long names in
    # 'filename*0*=utf-8''…;' ' filename*1*=…'), 'MIME-Version: 1.0' in every part, and text
    # files as quoted-printable with 'Content-Disposition: attachment; filename="notes.txt"'.

    def py_boundary(self):
        return b"===============" + str(self.rng.randrange(10 ** 18, 10 ** 19)).encode() + b"=="

    def py_encode(self, text):
        return encoded_words(text, "utf-8", "b" if self.rng.random() < 0.5 else "q")

    def py_attachment_headers(self, name, ctype, cte):
        if name.isascii():
            disposition = b'Content-Disposition: attachment; filename="' + name.encode() + b'"'
        elif len(percent_encode(name)) < 60:
            disposition = b"Content-Disposition: attachment;\n filename*=utf-8''" + \
                percent_encode(name)
        else:
            disposition = b"Content-Disposition: attachment;\n " + b";\n ".join(
                rfc2231_pieces("filename", name, piece=57))
        return [b"Content-Type: " + ctype, b"Content-Transfer-Encoding: " + cte, disposition,
                b"MIME-Version: 1.0"]

    def python(self, msg_no, people, when):
        sender, recipient, _ = people
        subject = self.subject_text()
        headers = [b"Subject: " + (subject.encode() if subject.isascii() else
                                   b" ".join(self.py_encode(subject))),
                   b"From: " + self.mail_address(sender, self.py_encode),
                   b"To: " + self.mail_address(recipient, self.py_encode), self.date_header(when),
                   b"MIME-Version: 1.0"]
        if self.rng.random() < 0.15:
            return self.single_part_named(msg_no, headers)
        children = [self.plain_part(b'"utf-8"')]
        children += [self.attachment(msg_no, self.py_attachment_headers, allow_qp=True)
                     for _ in range(self.rng.randint(1, 3))]
        if self.rng.random() < 0.3:
            # A mail put together from another one's parts: a multipart inside the multipart.
            inner = [self.plain_part(b'"utf-8"'),
                     self.attachment(msg_no, self.py_attachment_headers)]
            children.insert(1, self.multipart(b"mixed", self.py_boundary(), inner, fold=False))
        return self.as_message(headers, self.multipart(b"mixed", self.py_boundary(), children,
                                                    fold=False))

    # ----- forms that MIME allows and few clients write -----------------------------------

    def oddity(self, msg_no, people, when):
        """An empty part (a delimiter right after a delimiter, RFC 2046 allows it), RFC 2046's
        own example boundary "simple boundary" folded inside its quotes, or a multipart
        without a boundary parameter."""
        sender, recipient, _ = people
        headers = [b"From: " + self.mail_address(sender, self.mutt_encode),
                   b"To: " + self.mail_address(recipient, self.mutt_encode),
                   b"Subject: " + b" ".join(self.mutt_encode("Übersicht – Anhänge")),
                   self.date_header(when), b"MIME-Version: 1.0"]
        kind = self.rng.randrange(3)
        if kind == 2:
            return Part(headers + [b"Content-Type: multipart/mixed"], self.body_text(300))
        boundary = b"simple boundary" if kind == 1 else self.mutt_boundary()
        children = [self.plain_part()]
        if kind == 0:
            children.append(Part(empty=True))
        children += [self.attachment(msg_no, self.py_attachment_headers) for _ in range(2)]
        body = Part([b'Content-Type: multipart/mixed; boundary="' +
                     boundary.replace(b" ", b"\n ") + b'"'], children=children, boundary=boundary)
        return self.as_message(headers, body)
