#!/usr/bin/env python3
"""Reads new files written with every attachment removed using Python's email package.

For each generated mail file: every message of the new file has the parts of the mail
file's message that are no attachments, unchanged; each multipart from which attachments
were removed has one part RemovedAttachments.txt listing them, before the forwarded mail
when one follows, otherwise last; every detached file holds the decoded payload (base64
and quoted-printable decoded, other bodies as their lines with the mail's line ends).
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mail_oracle as oracle  # noqa: E402

failures = []


def fail(text):
    failures.append(text)


def leaves(message):
    """The parts of a multipart/mixed message in order: ("part", part), ("attachment", part),
    ("forwarded", [leaves of the forwarded message]) or ("listing", part)."""
    if message.get_content_type() != "multipart/mixed":
        return [("part", message)]
    out = []
    for part in message.get_payload():
        name = part.get_filename()
        if part.get_content_type() == "message/rfc822" and name is not None:
            out.append(("forwarded", leaves(part.get_payload()[0]), part))
        elif name == "RemovedAttachments.txt":
            out.append(("listing", part))
        elif name is not None:
            out.append(("attachment", part))
        else:
            out.append(("part", part))
    return out


def same_part(a, b):
    return a.items() == b.items() and a.get_payload() == b.get_payload()


def expected_listing(old_leaves, stops):
    """The listing lines of one multipart; takes its attachments' stops off `stops`."""
    lines = []
    for leaf in old_leaves:
        if leaf[0] == "attachment":
            index, name, action, path, _ = stops.pop(0)
            if name != leaf[1].get_filename():
                fail(f"stop {index} is {name!r}, the mail has {leaf[1].get_filename()!r}")
            if action == "deleted":
                lines.append(f'Attachment "{name}" was deleted')
            else:
                lines.append(saved_line(name, path))
                check_detached(leaf[1], path, index)
        elif leaf[0] == "forwarded":
            break  # its own attachments are listed inside it
    return lines


def saved_line(name, path):
    """The listing names the file written where its name is not the attachment's."""
    written = os.path.basename(path)
    also = "" if written == name else f' as "{written}"'
    return f'Attachment "{name}" was saved in: {os.path.dirname(path)}/{also} and removed from mail'


def check_detached(part, path, index):
    with open(path, "rb") as f:
        saved = f.read()
    if saved not in oracle.expected_detached(part):
        fail(f"detached file {path} (stop {index}) differs from the decoded payload")


def compare(old_leaves, new_leaves, stops, where):
    listing = expected_listing(old_leaves, stops)
    kept = [leaf for leaf in old_leaves if leaf[0] != "attachment"]
    got = [leaf for leaf in new_leaves if leaf[0] != "listing"]
    listings = [i for i, leaf in enumerate(new_leaves) if leaf[0] == "listing"]
    if len(kept) != len(got):
        fail(f"{where}: {len(got)} parts, expected {len(kept)}")
        return
    for old, new in zip(kept, got):
        if old[0] != new[0]:
            fail(f"{where}: a {new[0]} where the mail has a {old[0]}")
        elif old[0] == "part" and not same_part(old[1], new[1]):
            fail(f"{where}: a part differs")
        elif old[0] == "forwarded":
            # The forwarded mail is offered itself, kept, and walked.
            index, name, action, _, _ = stops.pop(0)
            if name != old[2].get_filename() or action != "kept":
                fail(f"stop {index} is {name!r} ({action}), the mail has the forwarded "
                     f"{old[2].get_filename()!r}, to keep")
            if old[2].items() != new[2].items():
                fail(f"{where}: the forwarded part's headers differ")
            compare(old[1], new[1], stops, where + " > forwarded")
    if not listing:
        if listings:
            fail(f"{where}: a listing without removals")
        return
    if len(listings) != 1:
        fail(f"{where}: {len(listings)} listings, expected one")
        return
    forwarded = [i for i, leaf in enumerate(new_leaves) if leaf[0] == "forwarded"]
    place = forwarded[0] - 1 if forwarded else len(new_leaves) - 1
    if listings[0] != place:
        fail(f"{where}: the listing is part {listings[0]}, expected {place}")
    text = new_leaves[listings[0]][1].get_payload().replace("\r\n", "\n")
    # The line end before a delimiter belongs to it.
    expected = "Detached/Deleted attachments:\n\n" + "\n".join(listing) + "\n"
    if text != expected:
        fail(f"{where}: listing {text!r}, expected {expected!r}")


def expunged(status):
    """The flag 0x0008 of the four hexadecimal digits marks an expunged message."""
    try:
        return bool(int(status.strip()[:4], 16) & 0x0008)
    except ValueError:
        return False


def check(args, name, options):
    work = os.path.join(args.workdir, name)
    saved = os.path.join(work, "saved")
    os.makedirs(saved, exist_ok=True)
    for f in os.listdir(saved):
        os.remove(os.path.join(saved, f))
    mail = os.path.join(work, "Inbox.mbox")
    subprocess.run([sys.executable, args.mailgen, *options, "--quiet", "-o", mail], check=True)
    log = os.path.join(work, "stops.tsv")
    subprocess.run([args.driver, mail, saved, log], check=True)
    stops, _ = oracle.read_log(log)
    # Read with the mail's own line ends (mailbox.mbox would turn CR LF into LF).
    with open(mail, "rb") as f:
        old_box = [oracle.parse(m) for _, m in oracle.split_mbox(f.read())]
    with open(os.path.join(work, "Inbox.new"), "rb") as f:
        new_messages = [oracle.parse(m) for _, m in oracle.split_mbox(f.read())]
    old_messages = [m for m in old_box if not expunged(m.get("X-Mozilla-Status", ""))]
    if len(old_messages) != len(new_messages):
        fail(f"{name}: {len(new_messages)} messages, expected {len(old_messages)}")
        return
    for number, (old, new) in enumerate(zip(old_messages, new_messages), 1):
        for header in ("From", "To", "Subject", "Date", "Content-Type"):
            if old.get(header) != new.get(header):
                fail(f"{name} message {number}: {header} differs")
        compare(leaves(old), leaves(new), stops, f"{name} message {number}")
    if stops:
        fail(f"{name}: {len(stops)} stops more than attachments")
    print(f"{name}: {len(new_messages)} messages checked")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--mailgen", required=True)
    parser.add_argument("--workdir", required=True)
    args = parser.parse_args()
    check(args, "mixed", ["--messages", "40", "--seed", "11", "--expunged", "0.2",
                          "--forwarded", "0.4", "--encoded-words", "0",
                          "--attachment-size", "1:60K"])
    check(args, "many", ["--messages", "25", "--seed", "12", "--attachments", "0:5",
                         "--types", "bin,bmp,jpg,txt,zip", "--encoded-words", "0",
                         "--attachment-size", "1:5K"])
    for text in failures:
        print("FAIL:", text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
