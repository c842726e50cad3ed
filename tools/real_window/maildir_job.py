#!/usr/bin/env python3
"""The Maildir of the real-window run and its check.
    maildir_job.py make FOLDER
writes FOLDER/Maildir from FOLDER/Holiday.mbx (make_mail.py): "Plans" in cur/ flagged seen,
"Holiday photos" in new/, and the same holiday message once more in cur/ flagged trashed.
    maildir_job.py check FOLDER SAVED_PHOTO MBOX_NEW MBOX_SAVED_FOLDER
reads FOLDER/Maildir.new with Python's mailbox: the same three messages under their own names
and flags, the unchanged and the trashed one as second names of the originals, and the holiday
message byte for byte what the mbox run of the same decisions wrote (MBOX_NEW, its photo saved
into MBOX_SAVED_FOLDER), the photo's folder aside.
"""
import mailbox
import os
import pathlib
import re
import sys

NAMES = {
    "Plans": ("cur", "1073898000.M1P1.vantrel:2,S", "S"),
    "Holiday photos": ("new", "1073993400.M2P1.vantrel", ""),
    "trashed": ("cur", "1073993401.M3P1.vantrel:2,ST", "ST"),
}


def messages_of(mbox_bytes):
    """The messages of an mbox file as a file of their own holds them: without the separator."""
    starts = [m.start() for m in re.finditer(rb"^From - ", mbox_bytes, re.M)]
    ends = starts[1:] + [len(mbox_bytes)]
    return [mbox_bytes[s:e].split(b"\r\n", 1)[1] for s, e in zip(starts, ends)]


def make(folder):
    plans, holiday = messages_of((folder / "Holiday.mbx").read_bytes())
    maildir = folder / "Maildir"
    for sub in ("cur", "new", "tmp"):
        (maildir / sub).mkdir(parents=True)
    for key, data in (("Plans", plans), ("Holiday photos", holiday), ("trashed", holiday)):
        sub, name, _ = NAMES[key]
        (maildir / sub / name).write_bytes(data)


def check(folder, saved, mbox_new, mbox_saved_folder):
    errors = []
    original = folder / "Maildir"
    copy = folder / "Maildir.new"
    if saved.read_bytes() != (folder / "photo.jpg").read_bytes():
        errors.append("the saved photo differs from the attachment")
    plans, holiday = messages_of((folder / "Holiday.mbx").read_bytes())
    _, walked = messages_of(mbox_new.read_bytes())
    walked = walked.replace(f"{mbox_saved_folder}/".encode(), f"{saved.parent}/".encode())
    wanted = {"Plans": plans, "Holiday photos": walked, "trashed": holiday}
    box = mailbox.Maildir(str(copy), factory=None, create=False)
    found = {}
    for key in box.keys():
        message = box.get_message(key)
        name = os.path.basename(box._lookup(key))
        found[name] = (message.get_subdir(), message.get_flags(), box.get_bytes(key))
    if len(found) != 3:
        errors.append(f"{len(found)} messages in the copy: {sorted(found)}")
    for what, (sub, name, flags) in NAMES.items():
        if name not in found:
            errors.append(f"{what}: {sub}/{name} is not in the copy")
            continue
        if found[name][:2] != (sub, flags):
            errors.append(f"{what}: {found[name][:2]} for {(sub, flags)}")
        if found[name][2] != wanted[what]:
            errors.append(f"{what}: other bytes than wanted")
        linked = os.path.samefile(original / sub / name, copy / sub / name)
        if linked != (what != "Holiday photos"):
            errors.append(f"{what}: {'a second name' if linked else 'a file of its own'}")
    if list((copy / "tmp").iterdir()):
        errors.append(f"left in the copy's tmp/: {list((copy / 'tmp').iterdir())}")
    if errors:
        sys.exit("real window: " + "\n".join(errors))
    print("real window: the Maildir's copy and the saved photo check out")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(pathlib.Path(sys.argv[2]))
    else:
        check(*(pathlib.Path(a) for a in sys.argv[2:6]))
