#!/usr/bin/env python3
"""Writes the mail file of the real-window run: a plain message, then one message with a
JPEG photo (a real picture, made with cjpeg), a PDF and a text file, base64, CR LF line
ends.   make_mail.py FOLDER   (writes FOLDER/Holiday.mbx and FOLDER/photo.jpg, report.pdf,
notes.txt as the attachments' own bytes, for the checks; and FOLDER/Unicode.mbx, one message
whose subject, sender and attachment name are raw UTF-8: Japanese, symbols, an emoji)
"""
import base64
import pathlib
import subprocess
import sys


def picture(width, height):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            sky = y < height * 2 // 3
            pixels += bytes([40 + x * 150 // width if sky else 30, 90 + y * 120 // height if sky
                             else 140 - (x * y) % 40, 220 if sky else 40])
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels)


def part(name, content_type, data):
    encoded = base64.b64encode(data).decode()
    lines = "\n".join(encoded[i:i + 76] for i in range(0, len(encoded), 76))
    return (f"--XYZ\nContent-Type: {content_type}; name=\"{name}\"\n"
            f"Content-Transfer-Encoding: base64\n"
            f"Content-Disposition: attachment; filename=\"{name}\"\n\n{lines}\n")


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    jpeg = subprocess.run(["cjpeg", "-quality", "85"], input=picture(320, 200), check=True,
                          stdout=subprocess.PIPE).stdout
    pdf = b"%PDF-1.4\n" + bytes((i * 37) % 256 for i in range(3000)) + b"\n%%EOF\n"
    notes = b"Things to remember:\nthe ferry leaves at nine.\n"
    for name, data in (("photo.jpg", jpeg), ("report.pdf", pdf), ("notes.txt", notes)):
        (folder / name).write_bytes(data)
    mail = (
        "From - Mon Jan 12 10:00:00 2004\n"
        "X-Mozilla-Status: 0001\n"
        "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\n"
        "Subject: Plans\nDate: Mon, 12 Jan 2004 10:00:00 +0100\n\n"
        "See you soon.\n\n"
        "From - Tue Jan 13 18:30:00 2004\n"
        "X-Mozilla-Status: 0001\n"
        "From: Bob <bob@example.org>\nTo: Ann <ann@example.org>\n"
        "Subject: Holiday photos\nDate: Tue, 13 Jan 2004 18:30:00 +0100\n"
        "Content-Type: multipart/mixed; boundary=\"XYZ\"\n\n"
        "This is a multi-part message in MIME format.\n"
        "--XYZ\nContent-Type: text/plain; charset=us-ascii\n\nThe photo, the report and my notes.\n"
        + part("photo.jpg", "image/jpeg", jpeg)
        + part("report.pdf", "application/pdf", pdf)
        + part("notes.txt", "text/plain", notes)
        + "--XYZ--\n\n")
    (folder / "Holiday.mbx").write_bytes(mail.replace("\n", "\r\n").encode())
    unicode_mail = (
        "From - Wed Jan 14 09:15:00 2004\n"
        "From: Jürgen Müller 🎉 <juergen@example.org>\nTo: 田中 花子 <hanako@example.jp>\n"
        "Subject: 日本語の件名 ✓\nDate: Wed, 14 Jan 2004 09:15:00 +0900\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"XYZ\"\n\n"
        "--XYZ\nContent-Type: text/plain; charset=utf-8\n\nDas Foto.\n"
        + part("Grüße 🎉.jpg", "image/jpeg", jpeg)
        + "--XYZ--\n\n")
    (folder / "Unicode.mbx").write_bytes(unicode_mail.replace("\n", "\r\n").encode())


if __name__ == "__main__":
    main()
