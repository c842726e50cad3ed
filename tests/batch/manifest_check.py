#!/usr/bin/env python3
"""The manifest vantrel-batch keeps of detached files, read back with Python's json and csv
modules: one line per saved file, the right size and SHA-256, the message and its place in
its store, the part's header block and encoding, and whether its re-encoding is exact.

    manifest_check.py --batch VANTREL_BATCH --work DIR [--corpus DIR]

With --corpus, the real mail of DIR: each part marked exact is found again after its header
block, and its bytes there are the saved file encoded again as the line says. Exits 0 when
all holds, 77 when the corpus is not there, 1 with the reasons otherwise.
"""
import argparse
import base64
import csv
import hashlib
import json
import os
import shutil
import subprocess
import sys

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(args, cwd):
    done = subprocess.run([ARGS.batch] + args, cwd=cwd, env=dict(os.environ, TZ="UTC"),
                          capture_output=True, timeout=300)
    return done.returncode, done.stderr.decode("utf-8", "replace")


def b64(data, width):
    text = base64.b64encode(data).decode()
    return "".join(text[i:i + width] + "\n" for i in range(0, len(text), width)).encode()


def part(name, encoding, body, extra=b""):
    return (b"--B\nContent-Type: application/octet-stream; name=\"" + name.encode() + b"\"\n" +
            extra + b"Content-Transfer-Encoding: " + encoding.encode() + b"\n\n" + body)


PAYLOAD = bytes(range(256)) * 3


def message(number, parts, subject=b"Report"):
    return (b"From - Mon Jan 05 10:20:30 2004\nFrom: Ann <ann@example.org>\nTo: bob@example.net\n"
            b"Subject: " + subject + b"\nDate: Mon, 05 Jan 2004 10:20:30 +0000\n"
            b"Message-ID: <m" + str(number).encode() + b"@example.org>\n"
            b"Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\n"
            b"hi\n\n" + b"".join(parts) + b"--B--\n\n")


# name: (part, exact) for every attachment of the mail file made below.
EXPECTED_EXACT = {"regular.bin": True, "narrow.bin": True, "ragged.bin": False,
                  "spaced.bin": True, "plain.txt": True, "escaped.txt": False,
                  "odd-header.bin": True}
# The line ends after the encoded lines: the empty line many clients leave before the
# delimiter, and the line end a body as it stands gives the delimiter.
EXPECTED_TRAILING = {"regular.bin": 0, "narrow.bin": 0, "spaced.bin": 1, "plain.txt": 1,
                     "odd-header.bin": 0}


def mail_file():
    ragged = base64.b64encode(PAYLOAD)
    ragged = ragged[:50] + b"\n" + ragged[50:120] + b"\n" + ragged[120:] + b"\n"
    return (message(1, [part("regular.bin", "base64", b64(PAYLOAD, 76)),
                        part("narrow.bin", "base64", b64(PAYLOAD, 60)),
                        part("ragged.bin", "base64", ragged),
                        part("spaced.bin", "base64", b64(PAYLOAD, 72) + b"\n")]) +
            message(2, [part("plain.txt", "7bit", b"line one\nline two\n"),
                        part("escaped.txt", "quoted-printable", b"a=3Db\n"),
                        # A raw Latin-1 byte and a control character in the header block.
                        part("odd-header.bin", "base64", b64(b"odd", 76),
                             b"Content-Description: caf\xe9 \x01bell\n")],
                    subject=b"=?utf-8?q?=3Dcmd_tab=09?="))


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def saved_files(out):
    found = set()
    for folder, _, names in os.walk(out):
        for name in names:
            if not name.startswith("vantrel-manifest."):
                found.add(os.path.relpath(os.path.join(folder, name), out))
    return found


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def corpus_check():
    """Every exact part of the corpus's mail, as the manifest tells it, byte for byte."""
    if not os.path.isdir(ARGS.corpus):
        print("no corpus at", ARGS.corpus, "- skipped")
        return 77
    work = os.path.join(ARGS.work, "corpus")
    shutil.rmtree(work, ignore_errors=True)
    mail = os.path.join(work, "mail")
    os.makedirs(mail)
    for folder, _, names in os.walk(ARGS.corpus):
        for name in names:
            if name in ("MANIFEST.tsv", "README.md") or name.startswith("LICENSE"):
                continue
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            if not data.startswith(b"From "):
                data = b"From - Mon Jan 05 10:20:30 2004\n" + data + b"\n"
            flat = os.path.relpath(os.path.join(folder, name), ARGS.corpus).replace(os.sep, "_")
            with open(os.path.join(mail, flat + ".mbox"), "wb") as f:
                f.write(data)
    status, err = run(["--detach", "out", "--quiet", "--jobs", "4", "mail"], work)
    check(status in (0, 3), f"corpus run: exit {status}: {err[-2000:]}")
    out = os.path.join(work, "out")
    with open(os.path.join(out, "vantrel-manifest.jsonl"), encoding="utf-8") as f:
        entries = [json.loads(line) for line in f]
    check(len(entries) == len(saved_files(out)), "one line per saved file")
    exact = checked = 0
    for e in entries:
        path = os.path.join(out, e["path"])
        with open(path, "rb") as f:
            saved = f.read()
        check(hashlib.sha256(saved).hexdigest() == e["sha256"] and len(saved) == e["size"],
              f"{e['path']}: SHA-256 and size")
        if not e["exact"]:
            continue
        exact += 1
        if not e["part_header"].isascii():
            continue  # its bytes are not told apart from a Latin-1 reading here
        with open(os.path.join(work, e["mbox_file"]), "rb") as f:
            f.seek(e["mbox_offset"])
            message = f.read()
        header = e["part_header"].encode()
        end = "\r\n" if e["line_end"] == "CRLF" else "\n"
        if e["encoding"] == "base64":
            text = base64.b64encode(saved).decode()
            width = e["line_length"]
            encoded = "".join(text[i:i + width] + end for i in range(0, len(text), width))
        else:
            encoded = saved.decode("latin-1")
        expected = (encoded + end * e["trailing_line_ends"]).encode("latin-1")
        # Parts with the same header block: one of them is this one.
        found = False
        at = message.find(header)
        while at >= 0 and not found:
            body = message[at + len(header):]
            rest = body[len(expected):]
            found = body.startswith(expected) and (rest == b"" or rest.startswith((b"--", b"From ")))
            at = message.find(header, at + 1)
        check(found, f"{e['path']}: not its part's bytes encoded again ({e['encoding']}, "
              f"{e['line_length']}, {e['line_end']}, {e['trailing_line_ends']})")
        checked += 1
    check(checked > 20, f"only {checked} exact parts checked")
    print(f"{len(entries)} files, {exact} exact, {checked} of them checked in their mail")
    return report()


def report():
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


def main():
    if ARGS.corpus:
        return corpus_check()
    work = ARGS.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "lf.mbox"), "wb") as f:
        f.write(mail_file())
    with open(os.path.join(work, "crlf.mbox"), "wb") as f:
        f.write(crlf(mail_file()))
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(work, "Maildir", sub))
    one = message(3, [part("in-maildir.bin", "base64", b64(PAYLOAD, 76))])
    with open(os.path.join(work, "Maildir", "cur", "1.M1P1.host:2,S"), "wb") as f:
        f.write(one[one.index(b"\n") + 1:])
    os.makedirs(os.path.join(work, "mh"))
    with open(os.path.join(work, "mh", "7"), "wb") as f:
        f.write(one[one.index(b"\n") + 1:].replace(b"in-maildir", b"in-mh"))

    status, err = run(["--detach", "out", "--manifest-csv", "--name-template", "{folder}/{name}",
                       "lf.mbox", "crlf.mbox"], work)
    check(status == 0, f"first run: exit {status}: {err}")
    # A second run appends to the same manifest.
    status, err = run(["--detach", "out", "--manifest-csv", "Maildir", "mh"], work)
    check(status == 0, f"second run: exit {status}: {err}")

    out = os.path.join(work, "out")
    with open(os.path.join(out, "vantrel-manifest.jsonl"), "rb") as f:
        raw_lines = f.read().split(b"\n")
    check(raw_lines[-1] == b"", "the manifest ends in a line end")
    entries = [json.loads(line) for line in raw_lines[:-1]]
    with open(os.path.join(out, "vantrel-manifest.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))

    saved = saved_files(out)
    check(len(entries) == len(saved) == 2 * len(EXPECTED_EXACT) + 2,
          f"{len(entries)} lines for {len(saved)} saved files")
    check(sorted(e["path"] for e in entries) == sorted(saved), "the lines name the saved files")
    check(len(rows) == len(entries), f"{len(rows)} CSV rows for {len(entries)} lines")

    for entry, row in zip(entries, rows):
        path = os.path.join(out, entry["path"])
        what = entry["path"]
        check(os.path.getsize(path) == entry["size"], f"{what}: size")
        check(sha256(path) == entry["sha256"], f"{what}: SHA-256")
        name = os.path.basename(what)
        check(row["path"] == entry["path"] and row["sha256"] == entry["sha256"] and
              row["size"] == str(entry["size"]) and row["part"] == entry["part"],
              f"{what}: the CSV row is the line")
        check(row["exact"] == ("true" if entry["exact"] else "false"), f"{what}: CSV exact")
        check(entry["from"] == "Ann <ann@example.org>" and entry["to"] == "bob@example.net",
              f"{what}: sender and recipient {entry['from']!r} {entry['to']!r}")
        check(entry["date"] == "05/01/2004   10:20", f"{what}: date {entry['date']!r}")
        # The block as it stood, with the empty line that ends it.
        ending = "\r\n\r\n" if entry["line_end"] == "CRLF" else "\n\n"
        check(entry["part_header"].startswith("Content-Type: application/octet-stream; name=")
              and entry["part_header"].endswith(ending) and ending * 2 not in entry["part_header"],
              f"{what}: part header {entry['part_header']!r}")
        if entry["store"] == "mbox":
            mbox = os.path.join(work, entry["mbox_file"])
            with open(mbox, "rb") as f:
                f.seek(entry["mbox_offset"])
                head = f.read(400)
            check(head.startswith(b"From - ") and
                  entry["message_id"].encode() in head.split(b"\n\n")[0].split(b"\r\n\r\n")[0],
                  f"{what}: offset {entry['mbox_offset']} is not its message's separator")
            check(entry["folder"] == os.path.basename(entry["mbox_file"]) and
                  what.startswith(entry["folder"] + "/" + entry["folder"] + "/"),
                  f"{what}: folder {entry['folder']!r}")
            check(entry["line_end"] == ("CRLF" if "crlf" in entry["mbox_file"] else "LF"),
                  f"{what}: line end {entry['line_end']}")
            check(name in EXPECTED_EXACT and entry["exact"] == EXPECTED_EXACT[name],
                  f"{what}: exact is {entry['exact']}")
            check(entry["imap_uid"] is None and entry["message_file"] == "", f"{what}: identity")
        elif entry["store"] == "maildir":
            check(entry["message_file"] == "cur/1.M1P1.host:2,S" and entry["mbox_offset"] is None,
                  f"{what}: Maildir name {entry['message_file']!r}")
            check(entry["message_id"] == "<m3@example.org>" and entry["exact"], f"{what}: maildir")
        else:
            check(entry["store"] == "mh" and entry["message_file"] == "7", f"{what}: MH name")
        if name in EXPECTED_TRAILING:
            check(entry["trailing_line_ends"] == EXPECTED_TRAILING[name],
                  f"{what}: {entry['trailing_line_ends']} line ends after the encoded lines")
        expected_part = {"regular.bin": "1.2", "narrow.bin": "1.3", "ragged.bin": "1.4",
                         "spaced.bin": "1.5",
                         "plain.txt": "1.2", "escaped.txt": "1.3", "odd-header.bin": "1.4",
                         "in-maildir.bin": "1.2", "in-mh.bin": "1.2"}[name]
        check(entry["part"] == expected_part, f"{what}: part {entry['part']}")
        encoding = {"plain.txt": "7bit", "escaped.txt": "quoted-printable"}.get(name, "base64")
        check(entry["encoding"] == encoding, f"{what}: encoding {entry['encoding']}")
        if name == "regular.bin":
            check(entry["line_length"] == 76 and entry["message_id"] == "<m1@example.org>",
                  f"{what}: line length {entry['line_length']}")
        if name == "narrow.bin":
            check(entry["line_length"] == 60, f"{what}: line length {entry['line_length']}")
        if name == "odd-header.bin":
            # The raw byte E9 as its Latin-1 reading, the control character escaped; the
            # CSV replaces the byte, and the subject's "=" gets its "'".
            check("caf\u00e9 \u0001bell" in entry["part_header"], f"{what}: {entry['part_header']!r}")
            check("caf\ufffd" in row["part_header"], f"{what}: CSV {row['part_header']!r}")
            check(entry["subject"] == "=cmd tab\t" and row["subject"] == "'=cmd tab\t",
                  f"{what}: subject {entry['subject']!r} / {row['subject']!r}")
    with open(os.path.join(out, "vantrel-manifest.jsonl"), "rb") as f:
        text = f.read()
    check(b"caf\\u00e9 \\u0001bell" in text, "the escapes as written")

    # A dry run writes no manifest.
    status, err = run(["--detach", "dry", "--dry-run", "lf.mbox"], work)
    check(status == 0 and not os.path.exists(os.path.join(work, "dry")), f"dry run: {err}")

    return report()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--corpus")
    ARGS = parser.parse_args()
    sys.exit(main())
