#!/usr/bin/env python3
"""Reference stripper for the batch benchmark, written with Python's mailbox and email
packages: deletes every attachment (every part with a file name; forwarded mails are
walked into) of every message, puts one text part listing the removed names in their
place, leaves out expunged messages, and writes a new mbox file."""

import email.message
import mailbox
import sys


def strip(message: email.message.Message) -> list:
    """Removes the attachments below `message`; returns their names."""
    removed = []
    if not message.is_multipart():
        return removed
    kept = []
    for part in message.get_payload():
        if part.get_content_type() == "message/rfc822":
            for inner in part.get_payload():
                removed += strip(inner)
            kept.append(part)
        elif part.get_filename() is not None:
            removed.append(part.get_filename())
        else:
            removed += strip(part)
            kept.append(part)
    if removed:
        listing = email.message.Message()
        listing["Content-Type"] = 'text/plain; name="RemovedAttachments.txt"'
        listing["Content-Transfer-Encoding"] = "7bit"
        listing.set_payload("Detached/Deleted attachments:\n\n" + "".join(
            f'Attachment "{name}" was deleted\n' for name in removed))
        kept.append(listing)
    message.set_payload(kept)
    return removed


def expunged(message: mailbox.mboxMessage) -> bool:
    status = message.get("X-Mozilla-Status", "")
    return len(status) >= 4 and status[3] in "89bBcCdDeEfF"


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: python_stripper.py MAILFILE NEWFILE", file=sys.stderr)
        return 1
    source = mailbox.mbox(sys.argv[1], create=False)
    target = mailbox.mbox(sys.argv[2], create=True)
    target.lock()
    for message in source:
        if expunged(message):
            continue
        strip(message)
        target.add(message)
    target.flush()
    target.unlock()
    return 0


if __name__ == "__main__":
    sys.exit(main())
