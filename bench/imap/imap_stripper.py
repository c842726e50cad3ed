#!/usr/bin/env python3
"""Reference IMAP stripper for the benchmark, with Python's imaplib and email: the same
steps as vantrel-batch --delete, one message at a time (download every message, strip its
attachments with the batch benchmark's stripper, back the original up into an mbox file and
flush it, APPEND the new one with the original's flags and date, mark the original deleted
and UID EXPUNGE it).

Usage: imap_stripper.py HOST PORT CAFILE USER PASSWORD BACKUP FOLDER...
"""

import email
import email.policy
import imaplib
import os
import re
import ssl
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "batch"))
from python_stripper import strip  # noqa: E402


def main(host, port, ca_file, user, password, backup, *folders):
    context = ssl.create_default_context(cafile=ca_file)
    imap = imaplib.IMAP4_SSL(host, int(port), ssl_context=context)
    imap.login(user, password)
    with open(backup, "ab") as saved:
        for folder in folders:
            imap.select(folder)
            _, data = imap.uid("SEARCH", None, "ALL")
            for uid in data[0].split():
                _, fetched = imap.uid("FETCH", uid, "(FLAGS INTERNALDATE BODY.PEEK[])")
                head, raw = fetched[0]
                message = email.message_from_bytes(raw, policy=email.policy.compat32)
                if not strip(message):
                    continue
                saved.write(b"From stripper Mon Jan  1 00:00:00 2024\n" + raw + b"\n")
                saved.flush()
                os.fsync(saved.fileno())
                flags = re.search(rb"FLAGS \(([^)]*)\)", head).group(1).decode()
                flags = " ".join(f for f in flags.split() if f != "\\Recent")
                date = re.search(rb'INTERNALDATE ("[^"]+")', head).group(1).decode()
                imap.append(folder, f"({flags})", date, message.as_bytes())
                imap.uid("STORE", uid, "+FLAGS.SILENT", "(\\Deleted)")
                imap.uid("EXPUNGE", uid)
    imap.logout()


if __name__ == "__main__":
    main(*sys.argv[1:])
