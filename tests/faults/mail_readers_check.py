#!/usr/bin/env python3
"""Reads a mail file and the new file made from it with mail readers we did not write:
Python's mailbox and email packages, and mblaze (mdeliver -M into a maildir, then mscan).
Each must find every message of the mail file that is not expunged, with the same subject,
in the same order; every message of the new file must parse, and every removed-attachments
part must be a text part of its own.

    mail_readers_check.py MAILFILE NEWFILE [--workdir DIR]
"""
import argparse
import email
import email.policy
import mailbox
import os
import pathlib
import re
import shutil
import subprocess
import sys

STATUS = re.compile(rb"^x-mozilla-status:", re.IGNORECASE)


def expunged(message_bytes):
    """The expunged mark of a top-level header block: the fourth hex digit has bit 8."""
    for line in message_bytes.split(b"\n"):
        line = line.rstrip(b"\r")
        if not line:
            return False
        if STATUS.match(line):
            colon = line.index(b":")
            digit = line[colon + 5:colon + 6]
            return bool(digit) and digit in b"0123456789abcdefABCDEF" and int(digit, 16) & 8 != 0
    return False


def python_subjects(path, drop_expunged):
    box = mailbox.mbox(str(path), create=False)
    subjects = []
    for key in box.keys():
        raw = box.get_bytes(key)
        if drop_expunged and expunged(raw):
            continue
        message = email.message_from_bytes(raw, policy=email.policy.compat32)
        subjects.append(str(message.get("Subject", "")))
        if not drop_expunged:
            check_listing_parts(message)
    box.close()
    return subjects


def check_listing_parts(message):
    for part in message.walk():
        if part.get_filename() == "RemovedAttachments.txt":
            if part.get_content_type() != "text/plain" or part.is_multipart():
                sys.exit("a removed-attachments part is not a text part of its own")
            text = part.get_payload(decode=True).decode("latin-1")
            if "Detached/Deleted attachments:" not in text or "Attachment \"" not in text:
                sys.exit("a removed-attachments part lists nothing:\n" + text)


def mblaze_subjects(path, workdir, name):
    maildir = workdir / name
    shutil.rmtree(maildir, ignore_errors=True)
    for sub in ("cur", "new", "tmp"):
        (maildir / sub).mkdir(parents=True)
    with open(path, "rb") as mail:
        delivered = subprocess.run(["mdeliver", "-M", "-v", str(maildir)], stdin=mail,
                                   check=True, stdout=subprocess.PIPE).stdout
    files = delivered.decode().split()
    if not files:
        return []
    sequence = workdir / "mblaze-seq"  # an empty sequence of our own, not the user's
    sequence.write_bytes(b"")
    scanned = subprocess.run(["mscan", "-f", "%s"], input="\n".join(files).encode(),
                             check=True, stdout=subprocess.PIPE,
                             env=dict(os.environ, MAILSEQ=str(sequence))).stdout
    return scanned.decode("utf-8", "replace").splitlines()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mail")
    parser.add_argument("new")
    parser.add_argument("--workdir", default=None)
    args = parser.parse_args()

    wanted = python_subjects(args.mail, drop_expunged=True)
    found = python_subjects(args.new, drop_expunged=False)
    if found != wanted:
        sys.exit(f"Python's mailbox: {len(found)} messages in the new file, {len(wanted)} "
                 f"expected; first difference at "
                 f"{next((i for i, (a, b) in enumerate(zip(found, wanted)) if a != b), None)}")
    summary = f"Python mailbox/email: {len(found)} messages, subjects match"

    if shutil.which("mdeliver") and shutil.which("mscan"):
        workdir = pathlib.Path(args.workdir or pathlib.Path(args.new).parent)
        everything = mblaze_subjects(args.mail, workdir, "maildir-mail")
        kept = mblaze_subjects(args.new, workdir, "maildir-new")
        # mblaze knows nothing of the expunged mark: take the same messages Python kept.
        box = mailbox.mbox(args.mail, create=False)
        marks = [expunged(box.get_bytes(k)) for k in box.keys()]
        box.close()
        if len(everything) != len(marks):
            sys.exit(f"mblaze read {len(everything)} messages of the mail file, Python {len(marks)}")
        expected = [s for s, gone in zip(everything, marks) if not gone]
        if kept != expected:
            sys.exit(f"mblaze: {len(kept)} messages in the new file, {len(expected)} expected")
        summary += f"; mblaze: {len(kept)} messages, subjects match"
    print(summary)


if __name__ == "__main__":
    main()
