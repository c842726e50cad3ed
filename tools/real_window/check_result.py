#!/usr/bin/env python3
"""Checks the files of the real-window run with Python's mailbox and email packages:
the new file holds both messages; the photo was saved byte for byte and is listed with its
folder, the report is gone and listed as deleted, the notes are still attached unchanged.
    check_result.py FOLDER SAVED_PHOTO
"""
import email
import email.policy
import mailbox
import pathlib
import sys


def main():
    folder = pathlib.Path(sys.argv[1])
    saved = pathlib.Path(sys.argv[2])
    errors = []
    if saved.read_bytes() != (folder / "photo.jpg").read_bytes():
        errors.append("the saved photo differs from the attachment")
    box = mailbox.mbox(str(folder / "Holiday.new"), create=False)
    messages = [email.message_from_bytes(box.get_bytes(k), policy=email.policy.default)
                for k in box.keys()]
    if [m["Subject"] for m in messages] != ["Plans", "Holiday photos"]:
        errors.append(f"subjects {[m['Subject'] for m in messages]}")
    else:
        parts = {p.get_filename(): p for p in messages[1].walk() if p.get_filename()}
        if set(parts) != {"notes.txt", "RemovedAttachments.txt"}:
            errors.append(f"attachments left: {sorted(parts)}")
        else:
            if parts["notes.txt"].get_content().encode() != (folder / "notes.txt").read_bytes():
                errors.append("the kept notes changed")
            listing = parts["RemovedAttachments.txt"].get_content()
            for line in (f'Attachment "photo.jpg" was saved in: {saved.parent}/ and removed '
                         f'from mail', 'Attachment "report.pdf" was deleted'):
                if line not in listing:
                    errors.append(f"not listed: {line}\n{listing}")
    if errors:
        sys.exit("real window: " + "\n".join(errors))
    print("real window: new file and saved photo check out")


if __name__ == "__main__":
    main()
