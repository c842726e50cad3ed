#!/usr/bin/env python3
"""vantrel-batch over Maildir, Maildir++ and MH folders made by other programs (Python's
mailbox module, Dovecot's doveadm), checked with those programs.

    stores_check.py --batch VANTREL_BATCH --mailgen MAILGEN --work DIR [--corpus DIR] CASE

CASE: listing, copy, replace, dovecot, names, during-run, kills, corpus. Exits 0 when the
case holds, 77 when it cannot run here (no doveadm, no corpus), 1 with the reasons otherwise.
"""
import argparse
import email
import email.policy
import fcntl
import json
import mailbox
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "imap"))
import dovecot_server  # noqa: E402

SEPARATOR = b"From - Mon Jan 12 10:00:00 2004\n"
MESSAGE_ID = re.compile(rb"^message-id:\s*(\S+)", re.IGNORECASE | re.MULTILINE)
SKIP = 77

failures = []
CLEANUP = []  # folders outside the work folder, removed at the end


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(args, cwd, env=None, timeout=300):
    full = dict(os.environ, TZ="UTC")
    full.update(env or {})
    done = subprocess.run([ARGS.batch] + args, cwd=cwd, env=full, capture_output=True,
                          timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode(
        "utf-8", "replace")


def generated_messages(seed, count, plain=0.3, line_ends="lf"):
    """Messages of a generated mbox file, each as its bytes without the separator."""
    path = os.path.join(ARGS.work, f"gen-{seed}-{count}-{line_ends}.mbox")
    if not os.path.exists(path):
        subprocess.run([sys.executable, ARGS.mailgen, "--quiet", "--seed", str(seed),
                        "--messages", str(count), "--plain", str(plain), "--expunged", "0", "--line-ends",
                        line_ends, "--attachment-size", "100:4K", "-o", path], check=True)
    box = mailbox.mbox(path, create=False)
    messages = [box.get_bytes(key) for key in box.keys()]
    box.close()
    return messages


def message_id(data):
    found = MESSAGE_ID.search(data)
    return found.group(1).decode() if found else None


# Flags Python's mailbox gives Maildir messages, in turn; None stays in new/.
FLAG_CYCLE = [None, "S", "RS", "F", None, "FS", "S"]


def make_maildir(path, messages, subfolders=("Sent", "Archive.2024")):
    """A Maildir++ tree by Python's mailbox: messages over the inbox and its subfolders."""
    root = mailbox.Maildir(path, create=True)
    folders = [root] + [root.add_folder(name) for name in subfolders]
    for i, data in enumerate(messages):
        box = folders[i % len(folders)]
        key = box.add(data)
        flags = FLAG_CYCLE[i % len(FLAG_CYCLE)]
        if flags is not None:
            # Renamed as a mail program flags a message, so that its bytes stay as added.
            folder = box._path
            os.rename(os.path.join(folder, "new", key),
                      os.path.join(folder, "cur", key + ":2," + flags))
    return path


def make_mh(path, messages):
    box = mailbox.MH(path, create=True)
    keys = [box.add(data) for data in messages]
    box.set_sequences({"unseen": keys[::2], "flagged": keys[1::3]})
    box.close()
    return path


def make_eml(path, messages):
    """A folder of messages exported one per .eml file, some named in capitals as Windows
    programs write them, beside a file that is no message."""
    os.makedirs(path)
    for i, data in enumerate(messages):
        with open(os.path.join(path, f"Message {i:02d}.{'EML' if i % 3 == 1 else 'eml'}"),
                  "wb") as f:
            f.write(data)
    with open(os.path.join(path, "index.txt"), "w") as f:
        f.write("exported messages\n")
    return path


def make_profile(path, messages):
    """A Thunderbird-like profile whose local folder keeps a file per message."""
    folder = os.path.join(path, "Mail", "Local Folders", "Inbox")
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(folder, sub))
    with open(os.path.join(path, "prefs.js"), "w") as f:
        f.write("// prefs\n")
    with open(folder + ".msf", "w") as f:
        f.write("// index\n")
    for i, data in enumerate(messages):
        with open(os.path.join(folder, "cur", f"{1700000000 + i}.M{i}P1.tb"), "wb") as f:
            f.write(data)
    return folder


def store_messages(store):
    """The message files of a store in the order vantrel-batch walks them."""
    if os.path.isdir(os.path.join(store, "cur")):
        files = [(name, sub) for sub in ("cur", "new")
                 for name in os.listdir(os.path.join(store, sub)) if not name.startswith(".")]
        files.sort()
        return [os.path.join(store, sub, name) for name, sub in files]
    if not os.path.isfile(os.path.join(store, ".mh_sequences")):
        names = sorted(n for n in os.listdir(store)
                       if n.lower().endswith(".eml") and not n.startswith("."))
        return [os.path.join(store, n) for n in names]
    names = sorted((n for n in os.listdir(store) if n.isdigit()), key=int)
    return [os.path.join(store, n) for n in names]


def is_trashed(path):
    info = re.search(r"[:;!]2,([^/]*)$", path)
    return bool(info and "T" in info.group(1))


def as_one_mbox(store, path):
    """The store's messages (trashed ones left out) as one mbox file at `path`."""
    with open(path, "wb") as out:
        for file in store_messages(store):
            if is_trashed(file):
                continue
            with open(file, "rb") as f:
                data = f.read()
            out.write(SEPARATOR + data + (b"" if data.endswith(b"\n") else b"\n") + b"\n")
    return path


def new_messages_by_mbox(store, scratch, mode=("--delete",)):
    """What the mbox run makes of each message of the store: {message file: new bytes}."""
    mbox = as_one_mbox(store, os.path.join(scratch, "same.mbox"))
    code, _, err = run(list(mode) + ["--quiet", mbox], scratch)
    check(code == 0, f"mbox run: {err}")
    with open(os.path.join(scratch, "same.new"), "rb") as f:
        text = f.read()
    chunks = text.split(SEPARATOR)[1:]
    files = [f for f in store_messages(store) if not is_trashed(f)]
    check(len(chunks) == len(files), f"{len(chunks)} messages in the mbox run, {len(files)}")
    expected = {}
    for file, chunk in zip(files, chunks):
        expected[file] = chunk[:-1] if chunk.endswith(b"\n\n") else chunk
    return expected


def tree_bytes(root):
    out = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = f.read()
    return out


def list_rows(text, with_file):
    rows = [line.split("\t") for line in text.splitlines()[1:]]
    return [(row[0], row[1:]) if with_file else (None, row) for row in rows]


def fresh(name):
    path = os.path.join(ARGS.work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def stores_of_tree(dir_):
    maildir = os.path.join(dir_, "Maildir")
    stores = [maildir, os.path.join(maildir, ".Sent"), os.path.join(maildir, ".Archive.2024"),
              os.path.join(maildir, "Lists", "rust"), os.path.join(dir_, "mh"),
              os.path.join(dir_, "mh", "drafts"), os.path.join(dir_, "eml")]
    return [store for store in stores if os.path.isdir(store)]


def make_tree(dir_, seed=1):
    """Maildir++ subfolders, a Maildir nested as directories below a plain folder (as
    mbsync's SubFolders Verbatim keeps them), an MH folder with a subfolder."""
    make_maildir(os.path.join(dir_, "Maildir"), generated_messages(seed, 21))
    os.makedirs(os.path.join(dir_, "Maildir", "Lists"))
    make_maildir(os.path.join(dir_, "Maildir", "Lists", "rust"),
                 generated_messages(seed + 2, 5), ())
    make_mh(os.path.join(dir_, "mh"), generated_messages(seed + 1, 7))
    make_mh(os.path.join(dir_, "mh", "drafts"), generated_messages(seed + 3, 3))


# --- cases -----------------------------------------------------------------------------------

def case_listing():
    dir_ = fresh("listing")
    make_tree(dir_)
    profile = fresh("listing-profile")
    tb_inbox = make_profile(profile, generated_messages(5, 6))
    code, out, err = run(["--list", "--jobs", "3", "."], dir_)
    check(code == 0, f"--list: {err}")
    rows = list_rows(out, True)
    for store in stores_of_tree(dir_) + [tb_inbox]:
        if store == tb_inbox:
            code, out, err = run(["--list", tb_inbox], profile)
            check(code == 0, f"--list {tb_inbox}: {err}")
            mine = [row for _, row in list_rows(out, True)]
        else:
            relative = os.path.relpath(store, dir_)
            mine = [row for file, row in rows if file == "./" + relative or file == relative]
        scratch = fresh("listing-mbox")
        mbox = as_one_mbox(store, os.path.join(scratch, "same.mbox"))
        code, out, err = run(["--list", mbox], scratch)
        check(code == 0, f"--list of the mbox: {err}")
        theirs = [row for _, row in list_rows(out, False)]
        check(len(theirs) > 0, f"{store}: the mbox lists no attachments")
        check(mine == theirs, f"{store}: listed\n{mine}\nas one mbox file\n{theirs}")


def case_copy():
    dir_ = fresh("copy")
    make_tree(dir_)
    before = tree_bytes(dir_)
    expected = {}
    for store in stores_of_tree(dir_):
        expected.update(new_messages_by_mbox(store, fresh("copy-mbox")))
    code, _, err = run(["--delete", "--jobs", "4", "Maildir", "mh"], dir_)
    check(code == 0, f"--delete: {err}")
    after = tree_bytes(dir_)
    check({k: v for k, v in after.items() if not k.startswith(("Maildir.new", "mh.new"))}
          == before, "the original folders were changed")
    changed = 0
    for original, new_bytes in expected.items():
        relative = os.path.relpath(original, dir_)
        top, rest = relative.split(os.sep, 1)
        copy = os.path.join(dir_, top + ".new", rest)
        if not check(os.path.exists(copy), f"{copy} is missing"):
            continue
        with open(copy, "rb") as f:
            check(f.read() == new_bytes, f"{copy}: not the bytes of the mbox run")
        same_inode = os.stat(copy).st_ino == os.stat(original).st_ino
        with open(original, "rb") as f:
            unchanged = f.read() == new_bytes
        changed += not unchanged
        check(same_inode == unchanged, f"{copy}: linked {same_inode}, unchanged {unchanged}")
    check(0 < changed < len(expected), f"{changed} of {len(expected)} messages changed")
    with open(os.path.join(dir_, "mh", ".mh_sequences")) as a, \
            open(os.path.join(dir_, "mh.new", ".mh_sequences")) as b:
        check(a.read() == b.read(), "the MH sequences were not copied")
    code, _, err = run(["--delete", "Maildir"], dir_)
    check(code == 2 and "is there from an earlier run" in err, f"second copy: {code} {err}")

    # Detached files: a folder of their own for each mail folder, in the tree's layout.
    detaching = fresh("copy-detach")
    make_tree(detaching)
    code, _, err = run(["--detach", "out", "--quiet", "Maildir", "mh"], detaching)
    check(code == 0, f"--detach: {err}")
    for store in stores_of_tree(detaching):
        relative = os.path.relpath(store, detaching)
        folder = os.path.join(detaching, "out", relative)
        files = [n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n))] \
            if os.path.isdir(folder) else []
        check(files, f"nothing detached into {folder}")


def flags_by_id(store):
    """{Message-ID: (subfolder, flags)} as Python's mailbox reads the store."""
    out = {}
    if os.path.isdir(os.path.join(store, "cur")):
        box = mailbox.Maildir(store, factory=None, create=False)
        for key in box.keys():
            message = box.get_message(key)
            out[message_id(box.get_bytes(key))] = (message.get_subdir(), message.get_flags())
    else:
        box = mailbox.MH(store, create=False)
        sequences = box.get_sequences()
        for key in box.keys():
            mid = message_id(box.get_bytes(key))
            out[mid] = (key, sorted(s for s, keys in sequences.items() if key in keys))
    return out


def bytes_by_id(store):
    out = {}
    for file in store_messages(store):
        with open(file, "rb") as f:
            data = f.read()
        mid = message_id(data)
        check(mid not in out, f"{mid} twice in {store}")
        out[mid] = data
    return out


def case_replace():
    dir_ = fresh("replace")
    make_tree(dir_)
    profile = fresh("replace-profile")
    tb_inbox = make_profile(profile, generated_messages(5, 6))
    stores = stores_of_tree(dir_)
    expected = {}
    originals = {}
    flags = {}
    for store in stores + [tb_inbox]:
        for file, data in new_messages_by_mbox(store, fresh("replace-mbox")).items():
            expected[message_id(data)] = data
        originals.update(bytes_by_id(store))
        flags[store] = flags_by_id(store)
    code, _, err = run(["--delete", "--replace", "--backup", "safe", "--jobs", "3", "."], dir_)
    check(code == 0, f"--delete --replace: {err}")
    # While the mail program holds the profile's lock, nothing is replaced.
    before = tree_bytes(profile)
    # (Reading the lock file would give the lock up: its bytes are looked at only after.)
    with open(os.path.join(profile, ".parentlock"), "w") as lock:
        fcntl.lockf(lock, fcntl.LOCK_EX)
        code, _, err = run(["--delete", "--replace", "--backup", "safe", tb_inbox], profile)
    check(code == 2 and "Close Thunderbird first" in err, f"the profile in use: {code} {err}")
    after = tree_bytes(profile)
    after.pop(".parentlock")
    check(after == before, "the profile in use was written")
    code, _, err = run(["--delete", "--replace", "--backup", "safe", tb_inbox], profile)
    check(code == 0, f"--delete --replace of the profile's folder: {err}")
    backups = {}
    for root in (os.path.join(dir_, "safe"), os.path.join(profile, "safe")):
        for relative, data in tree_bytes(root).items():
            backups.setdefault(message_id(data), data)
    for store in stores + [tb_inbox]:
        check(flags_by_id(store) == flags[store], f"{store}: flags or numbers changed")
        for mid, data in bytes_by_id(store).items():
            check(data == expected[mid], f"{mid}: not the bytes of the mbox run")
            if data != originals[mid]:
                check(backups.get(mid) == originals[mid], f"{mid}: its original is not kept")
            else:
                check(mid not in backups, f"{mid}: unchanged but in the backup")
        check(not [n for n in os.listdir(os.path.join(store, "tmp"))]
              if os.path.isdir(os.path.join(store, "tmp")) else True, f"{store}/tmp not empty")
        check(not os.path.exists(os.path.join(store, ".vantrel-replace-journal")),
              f"{store}: the journal is left")
    check(not os.path.exists(tb_inbox + ".msf"), "the folder's index is still beside it")
    check(os.path.exists(os.path.join(profile, "safe", "Inbox.msf")), "the index is not kept")


def dovecot_view(server, user):
    """{Message-ID: (mailbox, flags, text)} as Dovecot reads the Maildir."""
    out = server.doveadm(user, "fetch", "mailbox flags hdr.message-id text", "mailbox", "*",
                         "all", output_format="json")
    view = {}
    for row in json.loads(out or b"[]"):
        flags = " ".join(f for f in row["flags"].split() if f != "\\Recent")
        view[row["hdr.message-id"].strip()] = (row["mailbox"], flags, row["text"])
    return view


def case_dovecot():
    if not dovecot_server.available() or shutil.which("doveadm") is None:
        print("Dovecot is not installed (dovecot-core, dovecot-imapd)")
        return SKIP
    # The tests' own Dovecot, whose mail belongs to the user it works as.
    user = dovecot_server.User("tester", "tester-secret")
    with dovecot_server.DovecotServer([user]) as server:
        check_dovecot(server, user)


def check_dovecot(server, user):
    flag_sets = ["", "\\Seen", "\\Seen \\Answered", "\\Flagged", "\\Seen $Forwarded"]
    server.doveadm(user, "mailbox create", "Sent")
    for i, data in enumerate(generated_messages(9, 40)):
        box = "INBOX" if i % 3 else "Sent"
        server.doveadm(user, "save", "-m", box, data=data)
        if flag_sets[i % len(flag_sets)]:
            server.doveadm(user, "flags add", flag_sets[i % len(flag_sets)], "mailbox", box,
                           "header", "Message-ID", message_id(data))
    before = dovecot_view(server, user)
    maildir = server.maildir_of(user.name)
    expected = {}
    for store in (maildir, os.path.join(maildir, ".Sent")):
        for file, data in new_messages_by_mbox(store, fresh("dovecot-mbox")).items():
            expected[message_id(data)] = data
    # Dovecot reads the folder while it is being replaced: it finds every message, once.
    counts = []
    stop = threading.Event()

    def read_meanwhile():
        while not stop.is_set():
            out = server.doveadm(user, "fetch", "hdr.message-id", "mailbox", "*", "all",
                                 output_format="json")
            counts.append(len({row["hdr.message-id"] for row in json.loads(out or b"[]")}))

    reader = threading.Thread(target=read_meanwhile)
    reader.start()
    code, _, err = run(["--delete", "--replace", "--backup", "safe", "--jobs", "1", maildir],
                       server.dir)
    stop.set()
    reader.join()
    check(code == 0, f"--delete --replace: {err}")
    print(f"Dovecot read the folder {len(counts)} times during the run")
    check(counts and set(counts) == {len(before)},
          f"Dovecot read {counts} messages during the run, {len(before)} before")
    after = dovecot_view(server, user)
    check(len(after) == len(before), f"Dovecot reads {len(after)} messages, {len(before)} before")
    for mid, (box, flags, text) in before.items():
        if not check(mid in after, f"{mid} is gone for Dovecot"):
            continue
        check(after[mid][:2] == (box, flags), f"{mid}: {after[mid][:2]}, before {(box, flags)}")
        # The JSON output has each byte that is not UTF-8 as U+FFFD.
        check(after[mid][2] == expected[mid].replace(b"\r\n", b"\n").decode("utf-8", "replace"),
              f"{mid}: Dovecot's text is not the new message")
    problems = [line for line in server.log().splitlines() if "Error" in line or "Panic" in line]
    check(not problems, f"Dovecot logged {problems}")


def case_names():
    dir_ = fresh("names")
    store = os.path.join(dir_, "box")
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(store, sub))
    messages = generated_messages(11, 6, plain=0)
    names = ["cur/100.M1P1.host,S={s},W={w};2,RS", "cur/101.M2P1.host!2,F",
             "cur/102.M3P1.host:2,ST", "new/103.M4P1.host", "cur/104.M5P1.host,S={s}:2,",
             "cur/105.M6P1.host;2,"]
    originals = {}
    for name, data in zip(names, messages):
        name = name.format(s=len(data), w=len(data) + data.count(b"\n"))
        with open(os.path.join(store, name), "wb") as f:
            f.write(data)
        originals[name] = data
    # The copy holds the trashed message as it is, and every name as it was but the sizes.
    code, _, err = run(["--delete", "--quiet", store], dir_)
    check(code == 0, f"--delete: {err}")
    trashed = "cur/102.M3P1.host:2,ST"
    check(os.stat(os.path.join(store + ".new", trashed)).st_ino ==
          os.stat(os.path.join(store, trashed)).st_ino, "the trashed message is not linked")
    copied = sorted(re.sub(r",[SW]=\d+", "", n) for n in tree_bytes(store + ".new"))
    check(copied == sorted(re.sub(r",[SW]=\d+", "", n) for n in originals),
          f"the copy's names {copied}")
    shutil.rmtree(store + ".new")

    # A journal that was not written by a run (it came with the folder) speaks of files
    # outside the folder: nothing is done by it.
    outside = os.path.join(dir_, "outside")
    with open(outside, "wb") as f:
        f.write(b"not mail\n")
    with open(os.path.join(store, ".vantrel-replace-journal"), "w") as f:
        f.write(f"begin\t../outside\tcur/x\ttmp/vantrel-1-1\t{os.stat(outside).st_ino}"
                f"\t{dir_}/b\n")
    code, _, err = run(["--delete", "--replace", "--backup", "safe", store], dir_)
    check(code == 0, f"--delete --replace: {err}")
    check("ignored 1 lines of its journal" in err, f"the foreign journal: {err}")
    check(os.path.exists(outside) and not os.path.exists(os.path.join(store, "cur", "x")),
          "a journal line moved a file from outside the folder")
    now = {os.path.relpath(p, store): p for p in store_messages(store)}
    check(len(now) == len(names), f"{len(now)} messages, {len(names)} before: {sorted(now)}")
    for name, data in originals.items():
        info = re.search(r"([:;!]2,.*)$", name)
        sub = name.split("/")[0]
        if "T" in (info.group(1) if info else ""):
            check(name in now, f"the trashed message {name} was not left as it is")
            check(not os.path.exists(os.path.join(dir_, "safe", "box", name)),
                  f"the trashed message {name} is in the backup")
            continue
        check(name not in now, f"{name} was not replaced")
        with open(os.path.join(dir_, "safe", "box", name), "rb") as f:
            check(f.read() == data, f"the backup of {name} is not the original")
        match = [n for n in now if n.startswith(sub + "/") and
                 (n.endswith(info.group(1)) if info else not re.search(r"[:;!]2,", n))
                 and n not in originals]
        if not check(len(match) >= 1, f"no new name for {name} in {sorted(now)}"):
            continue
        for new_name in match:
            with open(now[new_name], "rb") as f:
                new_bytes = f.read()
            size = re.search(r",S=(\d+)", new_name)
            vsize = re.search(r",W=(\d+)", new_name)
            check(bool(size) == (",S=" in name), f"{new_name}: S= field of {name}")
            check(bool(vsize) == (",W=" in name), f"{new_name}: W= field of {name}")
            if size:
                check(int(size.group(1)) == len(new_bytes), f"{new_name}: wrong S=")
            if vsize:
                check(int(vsize.group(1)) == len(new_bytes) + new_bytes.count(b"\n")
                      - new_bytes.count(b"\r\n"), f"{new_name}: wrong W=")


def case_during_run():
    dir_ = fresh("during")
    store = make_maildir(os.path.join(dir_, "box"), generated_messages(13, 8, plain=0), ())
    late = generated_messages(14, 1, plain=0)[0]
    delivery = os.path.join(dir_, "1800000000.M9P9.late")
    with open(delivery, "wb") as f:
        f.write(late)
    code, _, err = run(["--delete", "--replace", "--backup", "safe", store], dir_,
                       {"VANTREL_BATCH_TEST_DELIVER_DURING_RUN": delivery})
    check(code == 0, f"--delete --replace: {err}")
    arrived = os.path.join(store, "new", os.path.basename(delivery))
    with open(arrived, "rb") as f:
        check(f.read() == late, "the message delivered during the run was touched")
    check(not os.path.exists(os.path.join(dir_, "safe", "box", "new",
                                          os.path.basename(delivery))), "delivered one backed up")
    code, _, err = run(["--delete", "--replace", "--backup", "safe", store], dir_)
    check(code == 0 and not os.path.exists(arrived), f"the next run left it: {err}")

    changed = make_maildir(os.path.join(dir_, "changed"), generated_messages(15, 4, plain=0), ())
    before = tree_bytes(changed)
    code, _, err = run(["--delete", "--replace", "--backup", "safe2", changed], dir_,
                       {"VANTREL_BATCH_TEST_CHANGE_MAIL_DURING_RUN": "1"})
    check(code == 4, f"exit status {code}: {err}")
    check("the message changed while it was read" in err, err)
    check(tree_bytes(changed) == {k: v + b"\r\n" for k, v in before.items()},
          "a message changed during its run was replaced")
    check(not any(files for _, _, files in os.walk(os.path.join(dir_, "safe2"))),
          "originals of unreplaced messages in the backup")

    # Attachments that cannot be detached are kept, and their messages are not replaced.
    kept = make_maildir(os.path.join(dir_, "kept"), generated_messages(16, 3, plain=0), ())
    with open(os.path.join(dir_, "in-the-way"), "w") as f:
        f.write("a file where the folder of detached files would go\n")
    before = tree_bytes(kept)
    code, _, err = run(["--detach", "in-the-way", "--replace", "--backup", "safe3", kept], dir_)
    check(code == 4, f"exit status {code}: {err}")
    check("not replaced: some attachments could not be detached" in err, err)
    check(tree_bytes(kept) == before, "a message whose attachment was kept was replaced")


def case_kills():
    template = fresh("kills-template")
    make_maildir(os.path.join(template, "Maildir"), generated_messages(21, 24, plain=0.25))
    make_mh(os.path.join(template, "mh"), generated_messages(22, 8, plain=0.25))
    make_eml(os.path.join(template, "eml"), generated_messages(23, 6, plain=0.25))
    stores = stores_of_tree(template)
    originals = {}
    for store in stores:
        originals.update(bytes_by_id(store))
    args = ["--delete", "--replace", "--backup", "safe", "Maildir", "mh", "eml"]
    reference = fresh("kills-reference")
    shutil.copytree(template, reference, dirs_exist_ok=True)
    start = time.monotonic()
    code, _, err = run(args + ["--jobs", "1"], reference)
    whole = time.monotonic() - start
    check(code == 0, f"reference run: {err}")
    new = {}
    for store in stores_of_tree(reference):
        new.update(bytes_by_id(store))
    check(any(new[mid] != originals[mid] for mid in bytes_by_id(os.path.join(template, "eml"))),
          "the reference run replaced no .eml message")

    def whole_and_kept(dir_, finished):
        backups = {}
        safe = os.path.join(dir_, "safe")
        if os.path.isdir(safe):
            for data in tree_bytes(safe).values():
                backups.setdefault(message_id(data), set()).add(data)
        seen = {}
        for store in stores_of_tree(dir_):
            seen.update(bytes_by_id(store))
        if not finished:
            spread.append(sum(seen.get(mid) == new[mid] != originals[mid] for mid in seen))
        ok = check(set(seen) == set(originals), f"messages {set(originals) ^ set(seen)} lost "
                                                 "or doubled")
        for mid, data in seen.items():
            if data == originals[mid] and not finished:
                continue
            ok &= check(data == new[mid], f"{mid}: neither the original nor the new message")
            if data != originals[mid]:
                ok &= check(originals[mid] in backups.get(mid, set()),
                            f"{mid}: replaced, its original not in the backup")
        return ok

    spread = []
    # A stop at each step of a replacement, the first message's, then a run after it.
    for step in ("journal", "backup", "exchanged", "renamed"):
        dir_ = fresh("kills-step")
        shutil.copytree(template, dir_, dirs_exist_ok=True)
        code, _, err = run(args + ["--jobs", "1"], dir_, {"VANTREL_BATCH_TEST_STOP_AT": step})
        check(code == 9, f"stopped at {step}: {code} {err}")
        if not whole_and_kept(dir_, False):
            failures.append(f"stopped at {step}")
        code, _, err = run(args, dir_)
        check(code == 0 and "left midway" in err, f"the run after a stop at {step}: {err}")
        if not whole_and_kept(dir_, True):
            failures.append(f"stopped at {step}, then run again")
    rng = random.Random(20)
    for attempt in range(60):
        dir_ = fresh("kills-run")
        shutil.copytree(template, dir_, dirs_exist_ok=True)
        jobs = "1" if attempt % 2 == 0 else "3"
        at = (attempt + rng.random()) / 60 * whole * 1.1
        process = subprocess.Popen([ARGS.batch] + args + ["--jobs", jobs], cwd=dir_,
                                   env=dict(os.environ, TZ="UTC"), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(at)
        process.send_signal(signal.SIGKILL)
        process.wait()
        label = f"run {attempt} killed after {at * 1000:.0f} ms"
        if not whole_and_kept(dir_, False):
            failures.append(label)
            break
        code, _, err = run(args, dir_)
        if not (check(code == 0, f"{label}, the run after it: {err}") and
                whole_and_kept(dir_, True)):
            failures.append(label + ", then run again")
            break
        leftovers = [os.path.join(f, n) for f, _, names in os.walk(dir_) for n in names
                     if "vantrel-" in n and "Vantrel backup" not in f
                     and n != ".vantrel-replaced"]  # the backup's record of what was replaced
        if not check(not leftovers, f"{label}: left {leftovers}"):
            break
    changed = sum(new[mid] != originals[mid] for mid in originals)
    print(f"whole run {whole * 1000:.0f} ms; of {changed} messages to replace, the 60 killed "
          f"runs had replaced {sorted(spread)}")


def case_corpus():
    corpus = ARGS.corpus
    if not corpus or not os.path.isdir(corpus):
        print(f"no corpus of real mail at {corpus}")
        return SKIP
    files = sorted(os.path.join(d, n) for d, _, names in os.walk(corpus) for n in names
                   if n.endswith((".eml", ".msg")))
    dir_ = fresh("corpus")
    store = os.path.join(dir_, "real")
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(store, sub))
    for i, path in enumerate(files):
        shutil.copyfile(path, os.path.join(store, "cur", f"{1700000000 + i}.M{i}P1.corpus:2,S"))
    before = tree_bytes(store)
    code, out, err = run(["--list", store], dir_)
    check(code in (0, 2), f"--list: {code} {err[-2000:]}")
    code, _, err = run(["--delete", "--quiet", store], dir_)
    check(code in (0, 2), f"--delete: {code} {err[-2000:]}")
    check(tree_bytes(store) == before, "the folder was changed")
    copied = tree_bytes(store + ".new")
    check(len([k for k in copied if k.startswith("cur")]) == len(files),
          f"{len(copied)} messages in the copy, {len(files)} in the folder")
    # Each message that has no line beginning with "From " is also walked as an mbox file of
    # its own: its new file, without the separator, is the copy's message.
    alone = fresh("corpus-alone")
    compared = {}
    for relative, data in before.items():
        if re.search(rb"(^|\n)From ", data):
            continue
        name = f"m{len(compared):04d}"
        # The separator ends as the message's first line does: the text the engine adds takes
        # the line end of the line before it.
        first = data.split(b"\n", 1)[0]
        separator = SEPARATOR[:-1] + (b"\r\n" if first.endswith(b"\r") else b"\n")
        with open(os.path.join(alone, name), "wb") as f:
            f.write(separator + data)
        compared[relative] = (name, len(separator))
    code, _, err = run(["--delete", "--quiet", alone], dir_)
    check(code in (0, 2), f"--delete of the mbox files: {code} {err[-2000:]}")
    changed = 0
    for relative, data in before.items():
        new = copied.get(relative)
        if not check(new is not None, f"{relative} is not in the copy"):
            continue
        changed += new != data
        if relative not in compared:
            continue
        name, skip = compared[relative]
        with open(os.path.join(alone, name + ".new"), "rb") as f:
            expected = f.read()[skip:]
        check(new == expected, f"{relative}: not what the mbox run makes of it")
    # In place: every message once, under its flags, as the copy has it; the originals kept.
    code, _, err = run(["--delete", "--replace", "--quiet", "--backup", "safe", store], dir_)
    check(code in (0, 2), f"--delete --replace: {code} {err[-2000:]}")
    now = sorted(tree_bytes(os.path.join(store, "cur")).values())
    check(now == sorted(v for k, v in copied.items() if k.startswith("cur")),
          "the folder replaced is not its copy")
    box = mailbox.Maildir(store, factory=None, create=False)
    check(all(box.get_message(key).get_flags() == "S" for key in box.keys()), "flags lost")
    kept = tree_bytes(os.path.join(dir_, "safe"))
    kept = {k: v for k, v in kept.items()  # less the backup's record of what was replaced
            if os.path.basename(k) != ".vantrel-replaced"}
    check(sorted(kept.values()) == sorted(v for k, v in before.items() if copied[k] != v),
          "the backup does not hold the originals of the messages replaced")
    print(f"{len(files)} messages of the corpus, {changed} changed, {len(compared)} compared "
          "with the mbox run")


CASES = {"listing": case_listing, "copy": case_copy, "replace": case_replace,
         "dovecot": case_dovecot, "names": case_names, "during-run": case_during_run,
         "kills": case_kills, "corpus": case_corpus}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True)
    parser.add_argument("--mailgen", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--corpus", help="the folder of real mail files (../shared/corpus)")
    parser.add_argument("case", choices=sorted(CASES))
    ARGS = parser.parse_args()
    ARGS.work = os.path.join(os.path.abspath(ARGS.work), ARGS.case)
    os.makedirs(ARGS.work, exist_ok=True)
    try:
        status = CASES[ARGS.case]()
    finally:
        for folder in CLEANUP:
            shutil.rmtree(folder, ignore_errors=True)
    if status == SKIP:
        return SKIP
    for failure in failures[:20]:
        print("FAILED:", failure)
    if not failures:
        shutil.rmtree(ARGS.work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
