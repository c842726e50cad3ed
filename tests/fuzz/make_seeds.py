#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora under tests/fuzz/seeds/ (run again after a change).

fuzz_header_text: one selector byte (the function), one parameter byte, then a text.
fuzz_jpeg:        one options byte, then small JPEG files made with cjpeg from generated
                  pictures (baseline, progressive, arithmetic, grey, subsampled, restarts).
fuzz_engine:      small mbox files from tools/mailgen and hand-written ones, each followed by
                  its decision bytes, a flags byte and the number of decision bytes; the
                  hand-written ones also as files of one message (a Maildir or MH file).
fuzz_tnef:        the small winmail.dat fixtures of tests/tnef/fixtures/ (MimeKit's, MIT).
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
SEEDS = HERE / "seeds"

CLASSIFY, ENCODED, DATE, LINE, BODY = range(5)
QUOTED_PRINTABLE = 7

HEADER_TEXTS = {
    CLASSIFY: [
        b"From - Mon Jan 12 10:00:00 2004\n", b"FROM - x\n", b"From someone@example.com\n",
        b"Content-Type: multipart/mixed;\n", b"from: a\n", b"TO:b\n", b"Subject:\n",
        b"date: x\n", b"Content-Transfer-Encoding: base64\n",
        b"Content-Disposition: attachment;\n", b"X-Mozilla-Status: 0009\n", b"\n",
        b" Subject: x\n", b"Date\n", b"Subj\xc9ct: x\n",
    ],
    ENCODED: [
        b"Subject: =?iso-8859-1?Q?Caf=E9_cr=E8me?=\n",
        b"Subject: Re: =?ISO-8859-1?B?SGVsbG8=?= world\n",
        b"From: =?windows-1252?Q?=C9ric_Dupont?=\n", b"=?iso-8859-1?Q?a=80b?=",
        b"=?iso-8859-1?Q?l=27eau?=", b"=?iso-8859-1?Q?=AB_ok_=BB?=",
        b"=?iso-8859-1?Q?a?= =?iso-8859-1?Q?b?=", b"=?windows-1252?Q?x?= =?iso-8859-1?Q?y?=",
        b"=?utf-8?B?SGk=?=", b"=?iso-8859-15?Q?abc?=", b"=?iso-8859-1?b?SGk=?=",
        b"Subject: =?iso-8859-1?Q??=\n", b"photo.jpg", b"=?iso-8859-1?B?Cg0K?=",
        b"=?windows-1252?Q?a=0Ab=0D=7F?=", b"=?iso-8859-1?B?AAEC",
    ],
    DATE: [
        b"Date: Mon, 12 Jan 2004 23:30:00 -0500\n", b"Date: 12 Jan 2004 10:15:00 +0100\n",
        b"Date: Wed, 31 Dec 2003 23:00:00 GMT\n", b"Date: Mon, 1 Mar 2004 00:30:00 +0100\n",
        b"Date: Tue, 6 Apr 2004 09:00:00 NST\r\n", b"Date: 5 Jun 04 08:05:09 +0200\n",
        b"Date: Mon, 12 Jan 2004 10:00:00 +0100 (CET)\n", b"Date: Sat, 31 Apr 2004 12:00\n",
        b"Date: Mon, 12 Foo 2004 10:00:00 GMT\n", b"Date:", b"Date: 99999999 Feb -5 99:99:99 +9999\n",
    ],
    LINE: [b"QUJD", b"QUI=", b"QQ==", b"QQ", b"QUJDRA", b"QQ==QUJD", b"QU\nJD", b"Q!JD",
           b"SGVsbG8gd29ybGQ=\n"],
    BODY: [b"QUJD\nRA==\n", b"QU JD\n\tRA\n", b"Q\nU\nJ\nD\n", b"QUJDRA\n", b"QUJ\r\nD=QUJD\n",
           b"SGVsbG8g\nd29y\nbGQ=\n"],
    QUOTED_PRINTABLE: [b"caf=E9 cr=e8me", b"a  =3D  b \t ", b"soft =  ", b"=4=41==", b"x=4 ", b"=\t=GZ"],
}

# A parameter byte per seed: the local offset (dates) or the longest line (bodies).
PARAMETERS = [0, 1, 13, 40, 77, 200]

JPEG_VARIANTS = [
    ("baseline", []), ("progressive", ["-progressive"]), ("arithmetic", ["-arithmetic"]),
    ("grey", ["-grayscale"]), ("sample411", ["-sample", "2x2,1x1,1x1"]),
    ("restart", ["-restart", "1B"]), ("optimised", ["-optimize", "-quality", "30"]),
]
JPEG_OPTIONS = [0x00, 0x03, 0x0D, 0x16, 0x25, 0x41, 0x8A, 0xC4]


def write(target, name, data):
    folder = SEEDS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def header_text_seeds():
    for selector, texts in HEADER_TEXTS.items():
        for i, text in enumerate(texts):
            parameter = PARAMETERS[i % len(PARAMETERS)]
            write("fuzz_header_text", f"{selector}-{i:02d}", bytes([selector, parameter]) + text)


def picture(width, height):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes([(x * 255) // max(1, width - 1), (y * 255) // max(1, height - 1),
                             ((x ^ y) * 37) & 255])
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels)


def jpeg_seeds():
    if shutil.which("cjpeg") is None:
        sys.exit("cjpeg (libjpeg-turbo-progs) is needed for the JPEG seeds")
    with tempfile.TemporaryDirectory() as scratch:
        ppm = pathlib.Path(scratch) / "in.ppm"
        for size, (width, height) in enumerate([(16, 16), (33, 17)]):
            ppm.write_bytes(picture(width, height))
            for i, (name, switches) in enumerate(JPEG_VARIANTS):
                jpeg = subprocess.run(["cjpeg", *switches, str(ppm)], check=True,
                                      stdout=subprocess.PIPE).stdout
                options = JPEG_OPTIONS[(i + size) % len(JPEG_OPTIONS)]
                write("fuzz_jpeg", f"{name}-{width}x{height}", bytes([options]) + jpeg)


# Detach, Delete, Keep, a cancelled save, a failed save, Cancel answered No.
MIXED_DECISIONS = [0, 2, 3, 6, 0, 7, 2, 254, 2]

HAND_WRITTEN_MAILS = {
    "forwarded-nested": (
        b"From - Mon Jan 12 10:00:00 2004\r\nX-Mozilla-Status: 0001\r\n"
        b"Content-Type: multipart/mixed; boundary=\"out\"\r\nSubject: nested\r\n\r\n"
        b"--out\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
        b"--out\r\nContent-Type: message/rfc822; name=\"fw.eml\"\r\n\r\n"
        b"Content-Type: multipart/mixed; boundary=in\r\n\r\n"
        b"--in\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
        b"Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
        b"--in--\r\n\r\n--out--\r\n\r\n"),
    "cr-oddities": (
        b"From - Mon Jan 12 10:00:00 2004\r\r\nSubject: a\rb\r\n\r\nbody\r\r\r\n\n\r"
        b"From - Tue Jan 13 10:00:00 2004\r\n"
        b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        b"Content-Type: text/plain; name=t.txt\r\n\r\n--b--\r\n"),
    "expunged": (
        b"From - Mon Jan 12 10:00:00 2004\r\nX-Mozilla-Status: 0009\r\n\r\ngone\r\n"
        b"From - Tue Jan 13 10:00:00 2004\r\nX-Mozilla-Status: 000b\r\n\r\ngone too\r\n"
        b"From - Wed Jan 14 10:00:00 2004\r\nX-Mozilla-Status: 0001\r\n\r\nstays\r\n"),
    # Separator lines at the start of a file of one message, in its header and its body.
    "separator-lines": (
        b"From - Thu Jan  1 00:00:00 2004\nSubject: one\nFrom - Thu Jan  1 00:00:00 2004\n"
        b"Content-Type: multipart/mixed; boundary=b\n\n--b\n\n"
        b"From - Thu Jan  1 00:00:00 2004\n--b\nContent-Type: text/plain; name=t.txt\n\n"
        b"From - Thu Jan  1 00:00:00 2004\n--b--\nFrom - Thu Jan  1 00:00:00 2004\n"),
    # A quoted-printable line and a header line longer than the line stream's pieces of 1000
    # characters, with blanks, "=3D" and a delimiter at the cuts.
    "long-lines": (
        b"From - Thu Jan  1 00:00:00 2004\nContent-Type: multipart/mixed; boundary=b\n"
        b"Subject: " + b"s" * 991 + b"--b\n\n--b\nX-Long: " + b"x" * 992 + b"--b\n"
        b"Content-Type: text/plain; name=q.txt\nContent-Transfer-Encoding: quoted-printable\n\n"
        + b"a" * 997 + b"  =3D" + b"a" * 996 + b"  =3D" + b"a" * 997 + b"=\nend  \n--b--\n"),
    # Forwarded mails in base64 and quoted-printable, as a part and as a message's body.
    "encoded-forwarded-mails": (
        b"From - Thu Jan  1 00:00:00 2004\nContent-Type: multipart/mixed; boundary=b\n\n"
        b"--b\nContent-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n"
        b"Q29udGVudC1UeXBlOiB0ZXh0L3BsYWluOyBuYW1lPWEudHh0Cgp4Cg==\n"
        b"--b\nContent-Type: message/rfc822\nContent-Transfer-Encoding: quoted-printable\n\n"
        b"Content-Type: multipart/mixed; boundary=3Di\n\n--i\n"
        b"Content-Type: text/plain; name=3D\"a.txt\"\n\nx\n--i--\n--b--\n\n"
        b"From - Fri Jan  2 00:00:00 2004\nContent-Type: message/rfc822\n"
        b"Content-Transfer-Encoding: quoted-printable\n\nSubject: in\n\nbody=\n\n"),
}

# Flags byte: bit 0 small memory, bit 1 a file of one message.
ONE_MESSAGE = 2


def engine_seed(name, mail, decisions, flags=0):
    write("fuzz_engine", name, mail + bytes(decisions) + bytes([flags, len(decisions)]))


def engine_seeds():
    mailgen = ROOT / "tools" / "mailgen" / "mailgen.py"
    runs = [
        ("plain", ["--messages", "3", "--plain", "1"]),
        ("attachments", ["--messages", "3", "--attachments", "1:2"]),
        ("expunged", ["--messages", "4", "--expunged", "0.5"]),
        ("forwarded", ["--messages", "2", "--forwarded", "1"]),
        ("encoded", ["--messages", "3", "--encoded-words", "1"]),
        ("lf", ["--messages", "3", "--line-ends", "lf"]),
        ("types", ["--messages", "4", "--types", "bmp,jpg,txt,zip"]),
    ]
    # Mail as today's clients write it: nested multiparts, RFC 2231 names, signed messages,
    # forwarded mails without a name, standard separators, LF and mixed line ends.
    for style, line_ends in (("thunderbird", "lf"), ("apple", "crlf"), ("mixed", "mixed"),
                             ("mutt", "lf"), ("outlook", "crlf"), ("gmail", "lf")):
        runs.append((f"{style}-{line_ends}",
                     ["--messages", "3", "--style", style, "--line-ends", line_ends,
                      "--separator", "standard"]))
    for i, (name, options) in enumerate(runs):
        mail = subprocess.run(
            [sys.executable, str(mailgen), "--quiet", "--seed", str(i + 1),
             "--attachment-size", "60:700", *options],
            check=True, stdout=subprocess.PIPE).stdout
        engine_seed(f"{name}-keep", mail, [])
        engine_seed(f"{name}-mixed", mail, MIXED_DECISIONS, flags=i % 2)
    for name, mail in HAND_WRITTEN_MAILS.items():
        engine_seed(f"{name}-keep", mail, [])
        engine_seed(f"{name}-mixed", mail, MIXED_DECISIONS)
        engine_seed(f"{name}-one-message-keep", mail, [], flags=ONE_MESSAGE)
        engine_seed(f"{name}-one-message-mixed", mail, MIXED_DECISIONS, flags=ONE_MESSAGE | 1)


# The winmail.dat fixtures of the TNEF tests, up to 16 KB each.
def tnef_seeds():
    for fixture in sorted((ROOT / "tests" / "tnef" / "fixtures").glob("*.tnef")):
        if fixture.stat().st_size <= 16384:
            write("fuzz_tnef", fixture.name, fixture.read_bytes())


def main():
    # The text and engine targets keep the seeds that were added by hand or kept from
    # earlier fuzzing beside the ones written here.
    shutil.rmtree(SEEDS / "fuzz_jpeg", ignore_errors=True)
    header_text_seeds()
    jpeg_seeds()
    tnef_seeds()
    if "--no-engine" not in sys.argv:
        engine_seeds()


if __name__ == "__main__":
    main()
