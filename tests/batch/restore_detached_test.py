"""vantrel-batch --restore DIR: files detached with the manifest go back into their messages.
Round trips over generated mail files (LF and CR LF, the listing and Thunderbird's parts), a
Maildir, an MH folder and a folder of .eml files give the original bytes; a changed or a missing file is refused
and its message left; a restore killed at each step is finished by a rerun; over the corpus
(skipped without it) every message whose parts the manifest marks exact comes back byte for
byte. Run by CTest with VANTREL_BATCH_EXE, VANTREL_MAILGEN and VANTREL_CORPUS.
"""

import base64
import email
import email.policy
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stores"))
from stores_check import tree_bytes as tree  # noqa: E402

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
MAILGEN = os.environ.get("VANTREL_MAILGEN", "")
CORPUS = os.environ.get("VANTREL_CORPUS", "")


def generated(work, seed, style="mixed", crlf=False, count=12):
    path = os.path.join(work, f"gen-{seed}.mbox")
    subprocess.run([sys.executable, MAILGEN, "--messages", str(count), "--style", style,
                    "--expunged", "0", "--forwarded", "0.3", "--attachment-size", "1K:20K",
                    "--seed", str(seed), "-o", path, "--quiet"], check=True)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    if crlf:
        data = re.sub(rb"\r?\n", b"\r\n", data)
    return data


def messages_of(mbox):
    # mailgen's legacy separators: "From - " and a date.
    return [p for p in re.split(rb"(?m)^From - [A-Z][a-z]{2} [^\n]*\n", mbox) if p]


class RestoreDetachedTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vantrel-restore-detached-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.files = os.path.join(self.work, "Attachments")

    def batch(self, *args, env_more=None):
        return subprocess.run([BATCH, *args], capture_output=True, cwd=self.work, timeout=300,
                              env={**os.environ, "HOME": self.work, **(env_more or {})})

    def ok(self, *args, status=0, env_more=None):
        result = self.batch(*args, env_more=env_more)
        self.assertEqual(result.returncode, status, result.stderr.decode())
        return result

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def manifest(self):
        with open(os.path.join(self.files, "vantrel-manifest.jsonl"), encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def test_mail_files_come_back_byte_for_byte(self):
        # The last: a run that deleted the PDFs before the one that detached the rest, whose
        # listings stay.
        for style, crlf, placeholders, deleted in (
                ("mixed", False, "listing", False), ("mixed", True, "listing", False),
                ("thunderbird", True, "listing", False), ("outlook", False, "thunderbird", False),
                ("apple", True, "thunderbird", False), ("mixed", False, "listing", True)):
            with self.subTest(style=style, crlf=crlf, placeholders=placeholders, deleted=deleted):
                for old in (self.files, "bk", "bk2", "bk0"):
                    shutil.rmtree(os.path.join(self.work, old), True)
                path = self.write("Inbox", generated(self.work, 3, style, crlf))
                if deleted:
                    self.ok("--delete", "--ext", "pdf", "--replace", "--backup", "bk0", "--quiet",
                            path)
                original = self.read(path)
                self.ok("--detach", self.files, "--name-template", "{date:%Y}/{from}/{name}",
                        "--placeholders", placeholders, "--replace", "--backup", "bk", "--quiet",
                        path)
                cleaned = self.read(path)
                self.assertLess(len(cleaned), len(original))
                entries = self.manifest()
                self.assertTrue(entries and all(e["exact"] for e in entries))
                result = self.ok("--restore", self.files, path)
                self.assertEqual(result.stderr.count(b"put back byte for byte"), len(entries))
                self.assertEqual(self.read(os.path.join(self.work, "Inbox.new")), original)
                self.assertEqual(self.read(path), cleaned)
                # One message alone, by its Message-ID.
                one = next(e["message_id"] for e in entries if e["message_id"])
                self.ok("--restore", self.files, "--message-id", one, "--quiet", path)
                for before, after, now in zip(messages_of(original), messages_of(cleaned),
                                              messages_of(self.read(
                                                  os.path.join(self.work, "Inbox.new")))):
                    self.assertEqual(now, before if one.encode() in before else after)
                # With --replace the restore is put in place, the cleaned file in the backup.
                self.ok("--restore", self.files, "--replace", "--backup", "bk2", "--quiet", path)
                self.assertEqual(self.read(path), original)
                self.assertEqual(self.read(os.path.join(self.work, "bk2", "Inbox")), cleaned)
                # Nothing is left to put back: a second restore changes nothing.
                self.ok("--restore", self.files, "--quiet", path)
                self.assertEqual(self.read(os.path.join(self.work, "Inbox.new")), original)

    def make_maildir(self, messages):
        folder = os.path.join(self.work, "Mail")
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(folder, sub))
        for i, m in enumerate(messages):
            with open(os.path.join(folder, "cur", f"17000000{i:02d}.M1P1.host:2,S"), "wb") as f:
                f.write(b"X-Test-Index: %d\n" % i + m)
        return folder

    def make_mh(self, messages):
        folder = os.path.join(self.work, "inbox")
        os.makedirs(folder)
        for i, m in enumerate(messages, start=1):
            with open(os.path.join(folder, str(i)), "wb") as f:
                f.write(m)
        return folder

    def make_eml(self, messages):
        folder = os.path.join(self.work, "letters")
        os.makedirs(folder)
        for i, m in enumerate(messages, start=1):
            with open(os.path.join(folder, f"letter {i}.eml"), "wb") as f:
                f.write(m)
        return folder

    def test_folder_stores_come_back_byte_for_byte(self):
        for kind in ("maildir", "mh", "eml"):
            with self.subTest(kind=kind):
                shutil.rmtree(self.files, True)
                for old in ("Mail", "inbox", "letters", "Mail.new", "inbox.new", "letters.new",
                            "bk", "bk2"):
                    shutil.rmtree(os.path.join(self.work, old), True)
                messages = messages_of(generated(self.work, 7, "thunderbird", True))
                make = {"maildir": self.make_maildir, "mh": self.make_mh, "eml": self.make_eml}
                folder = make[kind](messages)
                before = sorted(tree(folder).values())
                self.ok("--detach", self.files, "--replace", "--backup", "bk", "--quiet", folder)
                cleaned = tree(folder)
                self.assertNotEqual(sorted(cleaned.values()), before)
                self.ok("--restore", self.files, "--quiet", folder)
                self.assertEqual(sorted(tree(folder + ".new").values()), before)
                self.assertEqual(tree(folder), cleaned)
                self.ok("--restore", self.files, "--replace", "--backup", "bk2", "--quiet", folder)
                self.assertEqual(sorted(tree(folder).values()), before)

    def test_a_changed_or_missing_file_is_refused_and_its_message_left(self):
        original = generated(self.work, 11, "mixed", False, count=6)
        path = self.write("Inbox", original)
        self.ok("--detach", self.files, "--replace", "--backup", "bk", "--quiet", path)
        cleaned = messages_of(self.read(path))
        entries = self.manifest()
        by_message = {}
        for e in entries:
            by_message.setdefault(e["message_id"], []).append(e)
        ids = [m for m in by_message if m]
        self.assertGreaterEqual(len(ids), 2)
        changed, missing = by_message[ids[0]][0], by_message[ids[1]][0]
        with open(os.path.join(self.files, changed["path"]), "ab") as f:
            f.write(b"x")
        os.remove(os.path.join(self.files, missing["path"]))
        result = self.ok("--restore", self.files, path, status=3)
        err = result.stderr.decode()
        self.assertIn(changed["path"] + " has changed since it was detached", err)
        self.assertIn(missing["path"] + " is missing", err)
        self.assertIn("the message is left as it is", err)
        restored = messages_of(self.read(os.path.join(self.work, "Inbox.new")))
        wanted = messages_of(original)
        for before, cleaned_one, after in zip(wanted, cleaned, restored):
            refused = any(e["message_id"].encode() in before
                          for e in (changed, missing))
            self.assertEqual(after, cleaned_one if refused else before)
        # --replace puts nothing in place while a message could not be restored.
        self.ok("--restore", self.files, "--replace", "--quiet", path, status=4)
        self.assertEqual(messages_of(self.read(path)), cleaned)

    def test_a_restore_killed_at_each_step_is_finished_by_a_rerun(self):
        original = generated(self.work, 9, "mixed", False, count=8)
        path = self.write("Inbox", original)
        self.ok("--detach", self.files, "--replace", "--backup", "bk", "--quiet", path)
        stopped = self.batch("--restore", self.files, "--replace", "--backup", "bk2", "--quiet",
                             path, env_more={"VANTREL_BATCH_TEST_STOP_AT": "restore-written"})
        self.assertEqual(stopped.returncode, 9, stopped.stderr.decode())
        self.assertNotEqual(self.read(path), original)
        self.ok("--restore", self.files, "--replace", "--backup", "bk2", "--quiet", path)
        self.assertEqual(self.read(path), original)

        messages = messages_of(original)
        for step in ("journal", "backup", "exchanged", "renamed"):
            with self.subTest(step=step):
                shutil.rmtree(self.files, True)
                for old in ("Mail", "bk", "bk2"):
                    shutil.rmtree(os.path.join(self.work, old), True)
                folder = self.make_maildir(messages)
                before = sorted(tree(folder).values())
                self.ok("--detach", self.files, "--replace", "--backup", "bk", "--quiet", folder)
                stopped = self.batch("--restore", self.files, "--replace", "--backup", "bk2",
                                     "--quiet", folder,
                                     env_more={"VANTREL_BATCH_TEST_STOP_AT": step})
                self.assertEqual(stopped.returncode, 9, stopped.stderr.decode())
                self.ok("--restore", self.files, "--replace", "--backup", "bk2", "--quiet",
                        folder)
                # Every message once, and each the original.
                self.assertEqual(sorted(tree(folder).values()), before)

    def test_a_part_thunderbird_detached_itself_comes_back_unverified_checked_by_size(self):
        fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures",
                               "attachment_linked.eml")
        with open(fixture, "rb") as f:
            linked = f.read()
        picture = os.path.join(self.work, "saved", "123456.jpg")
        os.makedirs(os.path.dirname(picture))
        url = b"https://example.com/img/123456.jpg"
        local = linked.replace(url, b"file://" + picture.encode(), 1)
        for size, status in ((12555, 0), (12554, 3)):
            with self.subTest(size=size):
                with open(picture, "wb") as f:
                    f.write(bytes(range(256)) * (size // 256) + b"j" * (size % 256))
                shutil.rmtree(os.path.join(self.work, "inbox"), True)
                shutil.rmtree(os.path.join(self.work, "inbox.new"), True)
                folder = self.make_mh([local])
                result = self.ok("--restore", self.files, folder, status=status)
                new = self.read(os.path.join(folder + ".new", "1"))
                if status == 3:
                    self.assertIn(b"is not of the size 12555 its part names", result.stderr)
                    self.assertEqual(new, local)
                    continue
                self.assertIn(b"123456.jpg: put back unverified", result.stderr)
                message = email.message_from_bytes(new, policy=email.policy.compat32)
                parts = message.get_payload()
                self.assertEqual(len(parts), 3)
                self.assertEqual(parts[1].get_filename(), "123456.jpg")
                self.assertIsNone(parts[1]["X-Mozilla-External-Attachment-URL"])
                with open(picture, "rb") as f:
                    self.assertEqual(parts[1].get_payload(decode=True), f.read())
                self.assertTrue(all(len(line) <= 76 for line in
                                    parts[1].get_payload().splitlines()))
                # The other parts as they stood, a link to a server's file among them.
                self.assertEqual(new.split(b"------NextPart_1234")[1::2],
                                 local.split(b"------NextPart_1234")[1::2])
        # An address of a server names no file here: the part stays.
        shutil.rmtree(os.path.join(self.work, "inbox"), True)
        shutil.rmtree(os.path.join(self.work, "inbox.new"), True)
        folder = self.make_mh([linked])
        result = self.ok("--restore", self.files, folder)
        self.assertIn(url + b" is no file on this computer", result.stderr)
        self.assertEqual(self.read(os.path.join(folder + ".new", "1")), linked)

    def test_relink_mends_the_places_after_the_folder_moved_and_nothing_else(self):
        for placeholders in ("listing", "thunderbird"):
            with self.subTest(placeholders=placeholders):
                moved = os.path.join(self.work, "Moved Attachments")
                for old in (self.files, moved, "bk", "bk2"):
                    shutil.rmtree(os.path.join(self.work, old), True)
                original = generated(self.work, 4, "mixed", True)
                path = self.write("Inbox", original)
                self.ok("--detach", self.files, "--placeholders", placeholders, "--replace",
                        "--backup", "bk", "--quiet", path)
                cleaned = self.read(path)
                os.rename(self.files, moved)
                self.ok("--relink", self.files, moved, "--replace", "--backup", "bk2", "--quiet",
                        path)
                relinked = self.read(path)
                if placeholders == "listing":
                    old, new = self.files.encode() + b"/", moved.encode() + b"/"
                else:
                    old = b"file://" + self.files.encode() + b"/"
                    new = b"file://" + moved.replace(" ", "%20").encode() + b"/"
                self.assertGreater(cleaned.count(old), 3)
                self.assertEqual(relinked.count(old), 0)
                self.assertEqual(relinked, cleaned.replace(old, new))
                self.ok("--restore", moved, "--quiet", path)
                self.assertEqual(self.read(os.path.join(self.work, "Inbox.new")), original)

    def test_the_files_of_a_winmail_dat_come_back_as_mime_attachments(self):
        fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tnef",
                                "fixtures")
        with open(os.path.join(fixtures, "two-files.tnef"), "rb") as f:
            tnef = base64.encodebytes(f.read())
        mail = (b"From - Mon Jan 05 10:20:00 2004\nMessage-ID: <t1@example.org>\n"
                b"Subject: tnef\nMIME-Version: 1.0\n"
                b"Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\n"
                b"Content-Type: text/plain\n\nhello\n\n--B\n"
                b"Content-Type: application/ms-tnef; name=\"winmail.dat\"\n"
                b"Content-Transfer-Encoding: base64\n\n" + tnef + b"\n--B--\n\n")
        path = self.write("Inbox", mail)
        self.ok("--detach", self.files, "--replace", "--backup", "bk", "--quiet", path)
        self.assertEqual(sorted(e["tnef_index"] for e in self.manifest()), [0, 1])
        result = self.ok("--restore", self.files, path)
        self.assertEqual(result.stderr.count(b"it was a file of a winmail.dat"), 2)
        restored = self.read(os.path.join(self.work, "Inbox.new"))
        message = email.message_from_bytes(restored.split(b"\n", 1)[1],
                                           policy=email.policy.compat32)
        files = {p.get_filename(): p.get_payload(decode=True) for p in message.walk()
                 if p.get_filename()}
        self.assertEqual(set(files), {"AUTHORS", "README"})
        for name, data in files.items():
            with open(os.path.join(fixtures, "two-files", name), "rb") as f:
                self.assertEqual(data, f.read())
        self.assertNotIn(b"RemovedAttachments.txt", restored)

    def test_parts_not_exact_come_back_in_content_with_a_fresh_base64_encoding(self):
        # Quoted-printable with escapes, and base64 in lines of two lengths.
        mail = (b"From - Mon Jan 05 10:20:00 2004\nMessage-ID: <q@example.org>\nSubject: q\n"
                b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
                b"--B\nContent-Type: text/plain\n\nhi\n\n"
                b"--B\nContent-Type: text/plain; charset=utf-8\n"
                b"Content-Disposition: attachment; filename=\"notes.txt\"\n"
                b"Content-Transfer-Encoding: quoted-printable\n\n"
                b"S=C3=A4tze in einer sehr langen Zeile, die umbrochen wird, damit=\n"
                b" man es sieht\n\n"
                b"--B\nContent-Type: application/pdf; name=\"x.pdf\"\n"
                b"Content-Transfer-Encoding: base64\n\n"
                b"QUJDREVGR0hJSktMTU5PUFFSU1RVVldY\nWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ego=\n\n"
                b"--B--\n\n")
        path = self.write("Inbox", mail)
        self.ok("--detach", self.files, "--replace", "--backup", "bk", "--quiet", path)
        entries = self.manifest()
        self.assertEqual([e["exact"] for e in entries], [False, False])
        result = self.ok("--restore", self.files, path)
        self.assertEqual(result.stderr.count(b"with a fresh base64 encoding"), 2)
        restored = self.read(os.path.join(self.work, "Inbox.new"))
        message = email.message_from_bytes(restored.split(b"\n", 1)[1],
                                           policy=email.policy.compat32)
        parts = message.get_payload()
        self.assertEqual([p.get_filename() for p in parts], [None, "notes.txt", "x.pdf"])
        for part, entry in zip(parts[1:], entries):
            self.assertEqual(part["Content-Transfer-Encoding"], "base64")
            with open(os.path.join(self.files, entry["path"]), "rb") as f:
                self.assertEqual(part.get_payload(decode=True), f.read())
            self.assertTrue(all(len(line) <= 76 for line in part.get_payload().splitlines()))
        self.assertEqual(parts[0].as_bytes(), email.message_from_bytes(
            mail.split(b"\n", 1)[1], policy=email.policy.compat32).get_payload()[0].as_bytes())

    def test_a_header_of_latin_1_bytes_and_controls_comes_back_byte_for_byte(self):
        # The manifest escapes the lone bytes and the C1 control alike; each comes back.
        mail = (b"From - Mon Jan 05 10:20:00 2004\nMessage-ID: <l@example.org>\nSubject: q\n"
                b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
                b"--B\nContent-Type: text/plain\n\nhi\n\n"
                b"--B\nContent-Type: application/pdf; name=\"r\xe9sum\xe9 \x85.pdf\"\n"
                b"Content-Transfer-Encoding: base64\nX-Odd: \x01\x7f\xc2\x85 \xc3\xa9\n\n"
                b"QUJDREVGR0hJSktMTU5PUFFSU1RVVldY\n\n--B--\n\n")
        path = self.write("Inbox", mail)
        self.ok("--detach", self.files, "--replace", "--backup", "bk", "--quiet", path)
        self.assertEqual([e["exact"] for e in self.manifest()], [True])
        self.ok("--restore", self.files, "--quiet", path)
        self.assertEqual(self.read(os.path.join(self.work, "Inbox.new")), mail)

    def test_a_restore_killed_at_a_random_moment_is_finished_by_a_rerun(self):
        messages = messages_of(generated(self.work, 12, "mixed", False, count=120))
        randomly = random.Random(30)
        command = ["--restore", self.files, "--replace", "--backup", "bk2", "--quiet", "--jobs",
                   "2", "Mail"]
        lasted = None
        kills = 0
        for attempt in range(12):
            if kills == 5:
                break
            with self.subTest(attempt=attempt):
                for old in (self.files, "Mail", "bk", "bk2"):
                    shutil.rmtree(os.path.join(self.work, old), True)
                folder = self.make_maildir(messages)
                before = sorted(tree(folder).values())
                self.ok("--detach", self.files, "--replace", "--backup", "bk", "--quiet", folder)
                if lasted is None:
                    # How long a whole restore takes here: the kills fall inside it.
                    shutil.copytree(folder, os.path.join(self.work, "timing", "Mail"))
                    started = time.monotonic()
                    self.ok(*command[:-1], os.path.join("timing", "Mail"))
                    lasted = time.monotonic() - started
                    shutil.rmtree(os.path.join(self.work, "timing"))
                    shutil.rmtree(os.path.join(self.work, "bk2"), True)
                run = subprocess.Popen([BATCH, *command], cwd=self.work,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(randomly.uniform(0.2, 0.9) * lasted)
                run.send_signal(signal.SIGKILL)
                status = run.wait()
                if status == 0:
                    # The machine is quicker now than when the restore was timed: the kill
                    # comes earlier next time, and this whole restore is checked as any.
                    lasted /= 2
                else:
                    self.assertEqual(status, -signal.SIGKILL)
                    kills += 1
                self.ok(*command)
                # Every message once, and each the original.
                self.assertEqual(sorted(tree(folder).values()), before)
        self.assertGreater(kills, 0, "every restore ended before its kill")

    def test_usage_errors(self):
        for args, said in ((["--restore"], b"needs the folder"),
                           (["--restore", "d", "--delete", "m"], b"goes without a mode"),
                           (["--relink", "a", "b", "imaps://u@h/INBOX"], b"not an IMAP server"),
                           (["--relink", "a"], b"old and new paths"),
                           (["--relink", "a", "b", "--restore", "d", "m"], b"one at a time")):
            result = self.batch(*args)
            self.assertEqual(result.returncode, 1)
            self.assertIn(said, result.stderr)

    def test_corpus_messages_with_exact_parts_come_back_byte_for_byte(self):
        if not os.path.isdir(CORPUS):
            self.skipTest(f"no corpus at {CORPUS!r}")
        mail = os.path.join(self.work, "corpus")
        os.makedirs(mail)
        originals = {}
        for folder, _, names in os.walk(CORPUS):
            for name in sorted(names):
                source = os.path.join(folder, name)
                # Each its own NAME.new: "x.src" and "x.win" would share "x.new".
                flat = os.path.relpath(source, CORPUS).replace(os.sep, "_") + ".mbox"
                with open(source, "rb") as f:
                    data = f.read()
                if not data.startswith(b"From "):
                    continue
                originals[flat] = data
                self.write(os.path.join("corpus", flat), data)
        self.assertTrue(originals)
        detached = self.batch("--detach", self.files, "--replace", "--backup", "bk", "--quiet",
                              mail)
        self.assertIn(detached.returncode, (0, 3), detached.stderr.decode()[-2000:])
        restored = self.batch("--restore", self.files, "--quiet", mail)
        self.assertIn(restored.returncode, (0, 3), restored.stderr.decode()[-2000:])
        entries = self.manifest()
        self.assertGreater(len(entries), 20)
        inexact = {os.path.basename(e["store_path"]) for e in entries if not e["exact"]}
        same = 0
        for flat, data in originals.items():
            new = os.path.join(mail, flat[: -len(".mbox")] + ".new")
            if flat in inexact or not os.path.exists(new):
                continue
            self.assertEqual(self.read(new), data, flat)
            same += 1
        print(f"{same} corpus files back byte for byte, {len(inexact)} with parts encoded "
              "afresh", file=sys.stderr)
        # What the manifest marks exact is told so, and every saved file is still its SHA-256.
        for e in entries:
            with open(os.path.join(self.files, e["path"]), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), e["sha256"])


if __name__ == "__main__":
    unittest.main()
