"""vantrel-batch --restore-backup over mail files, Maildirs and MH folders after --replace:
the originals back byte for byte, mail that arrived since kept, a message changed since left
and told, a second restore a no-op. Run by CTest with VANTREL_BATCH_EXE and VANTREL_MAILGEN.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stores"))
from stores_check import tree_bytes as tree  # noqa: E402

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
MAILGEN = os.environ.get("VANTREL_MAILGEN", "")


def generated(work, seed, crlf=False, count=8):
    path = os.path.join(work, f"gen-{seed}.mbox")
    subprocess.run([sys.executable, MAILGEN, "--messages", str(count), "--style", "mixed",
                    "--expunged", "0", "--attachment-size", "1K:20K", "--seed", str(seed),
                    "-o", path, "--quiet"], check=True)
    with open(path, "rb") as f:
        data = f.read()
    if crlf:
        data = re.sub(rb"\r?\n", b"\r\n", data)
    return data


def messages_of(mbox):
    return [p for p in re.split(rb"(?m)^From [^\n]*\n", mbox) if p]


def message_id(data):
    """The test's own name of a message (make_maildir), which its cleaned message keeps."""
    return re.match(rb"X-Test-Index: (\d+)", data).group(1)


class RestoreFilesTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vantrel-restore-test-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        self.backup = os.path.join(self.work, "backup")

    def batch(self, *args, env_more=None):
        return subprocess.run([BATCH, *args], capture_output=True, cwd=self.work, timeout=300,
                              env={**os.environ, "HOME": self.work, **(env_more or {})})

    def replace(self, store):
        result = self.batch("--delete", "--replace", "--backup", self.backup, store)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn(b"--restore-backup", result.stderr)

    def restore(self, store, backup=None):
        return self.batch("--restore-backup", backup or self.backup, store)

    def test_mail_file_back_byte_for_byte_with_mail_arrived_since(self):
        arrived = b"From a@b Mon Jan  1 00:00:00 2024\nSubject: since\n\nnew mail\n\n"
        for crlf in (False, True):
            for grew in (False, True):
                with self.subTest(crlf=crlf, grew=grew):
                    subprocess.run(["rm", "-rf", self.backup])
                    original = generated(self.work, 5, crlf)
                    path = os.path.join(self.work, "Inbox")
                    with open(path, "wb") as f:
                        f.write(original)
                    self.replace(path)
                    with open(path, "rb") as f:
                        self.assertNotEqual(f.read(), original)
                    if grew:
                        with open(path, "ab") as f:
                            f.write(arrived)
                    result = self.restore(path)
                    self.assertEqual(result.returncode, 0, result.stderr.decode())
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), original + (arrived if grew else b""))
                    # The cleaned file is kept in the backup, and a second restore does nothing.
                    self.assertTrue(os.path.exists(os.path.join(self.backup, "Inbox.cleaned")))
                    again = self.restore(path)
                    self.assertEqual(again.returncode, 0)
                    self.assertIn(b"holds its original already", again.stderr)

    def test_usage_errors(self):
        for args, said in ((["--restore-backup", "b"], b"no MAILFILE or FOLDER given"),
                           (["--restore-backup", "b", "s", "t"], b"and one STORE"),
                           (["--delete", "--restore-backup", "b", "s"], b"goes without a mode")):
            result = self.batch(*args)
            self.assertEqual(result.returncode, 1)
            self.assertIn(said, result.stderr)

    def test_mail_file_restore_stopped_before_its_rename_is_finished_by_a_rerun(self):
        original = generated(self.work, 4)
        path = os.path.join(self.work, "Inbox")
        with open(path, "wb") as f:
            f.write(original)
        self.replace(path)
        with open(path, "rb") as f:
            cleaned = f.read()
        stopped = self.batch("--restore-backup", self.backup, path,
                             env_more={"VANTREL_BATCH_TEST_STOP_AT": "restore-copied"})
        self.assertEqual(stopped.returncode, 9, stopped.stderr.decode())
        with open(path, "rb") as f:
            self.assertEqual(f.read(), cleaned)
        rerun = self.restore(path)
        self.assertEqual(rerun.returncode, 0, rerun.stderr.decode())
        with open(path, "rb") as f:
            self.assertEqual(f.read(), original)
        self.assertEqual(sorted(os.listdir(self.work)), ["Inbox", "backup", "gen-4.mbox"])

    def test_mail_file_changed_since_is_left_and_told(self):
        path = os.path.join(self.work, "Inbox")
        with open(path, "wb") as f:
            f.write(generated(self.work, 6))
        self.replace(path)
        with open(path, "rb") as f:
            cleaned = f.read()
        edited = cleaned.replace(b"Subject:", b"Subject: edited", 1)
        with open(path, "wb") as f:
            f.write(edited)
        result = self.restore(path)
        self.assertEqual(result.returncode, 3, result.stderr.decode())
        self.assertIn(b"changed since the run put it in place", result.stderr)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), edited)

    def make_maildir(self, messages):
        """A Maildir with a Maildir++ subfolder .Sent, a store of its own, holding the last
        three messages."""
        folder = os.path.join(self.work, "Mail")
        for sub in ("cur", "new", "tmp", ".Sent/cur", ".Sent/new", ".Sent/tmp"):
            os.makedirs(os.path.join(folder, sub))
        for i, m in enumerate(messages):
            sub = ".Sent/cur" if i >= len(messages) - 3 else "cur"
            with open(os.path.join(folder, sub, f"17000000{i:02d}.M1P1.host:2,S"), "wb") as f:
                f.write(b"X-Test-Index: %d\n" % i + m)
        return folder

    def test_maildir_back_with_flags_carried_new_mail_kept_a_changed_message_left(self):
        folder = self.make_maildir(messages_of(generated(self.work, 7, count=10)))
        before = tree(folder)
        self.replace(folder)
        after = tree(folder)
        cleaned = sorted(set(after) - set(before))
        self.assertGreater(len(cleaned), 3)
        self.assertTrue(any(c.startswith(".Sent/") for c in cleaned))
        original_of = {c: next(n for n in before if message_id(before[n]) == message_id(after[c]))
                       for c in cleaned}
        # The user flags one cleaned message and edits another; new mail arrives.
        flagged, edited = cleaned[0], cleaned[1]
        os.rename(os.path.join(folder, flagged), os.path.join(folder, flagged + "F"))
        with open(os.path.join(folder, edited), "ab") as f:
            f.write(b"edited\n")
        arrived = b"Subject: since\n\nnew mail\n"
        with open(os.path.join(folder, "new", "1800000000.M2P2.host"), "wb") as f:
            f.write(arrived)

        result = self.restore(folder)
        self.assertEqual(result.returncode, 3, result.stderr.decode())
        self.assertIn(f"{edited}: changed since the run put it in place".encode(), result.stderr)
        expected = dict(before)
        del expected[original_of[edited]]
        expected[edited] = after[edited] + b"edited\n"
        expected[original_of[flagged] + "F"] = expected.pop(original_of[flagged])
        expected["new/1800000000.M2P2.host"] = arrived
        self.assertEqual(tree(folder), expected)
        again = self.restore(folder)
        self.assertEqual(again.returncode, 3)
        self.assertEqual(tree(folder), expected)

    def test_a_restore_stopped_at_each_step_is_finished_by_a_rerun(self):
        for step in ("restore-copied", "restore-placed"):
            with self.subTest(step=step):
                subprocess.run(["rm", "-rf", self.backup, os.path.join(self.work, "Mail")])
                folder = self.make_maildir(messages_of(generated(self.work, 9, count=10)))
                before = tree(folder)
                self.replace(folder)
                stopped = self.batch("--restore-backup", self.backup, folder,
                                     env_more={"VANTREL_BATCH_TEST_STOP_AT": step})
                self.assertEqual(stopped.returncode, 9, stopped.stderr.decode())
                self.assertNotEqual(tree(folder), before)
                rerun = self.restore(folder)
                self.assertEqual(rerun.returncode, 0, rerun.stderr.decode())
                self.assertEqual(tree(folder), before)

    def test_mh_folder_back_byte_for_byte_with_new_mail_kept(self):
        folder = os.path.join(self.work, "inbox")
        os.makedirs(folder)
        for i, m in enumerate(messages_of(generated(self.work, 8, count=10)), start=1):
            with open(os.path.join(folder, str(i)), "wb") as f:
                f.write(m)
        before = tree(folder)
        self.replace(folder)
        self.assertNotEqual(tree(folder), before)
        with open(os.path.join(folder, "99"), "wb") as f:
            f.write(b"Subject: since\n\nnew mail\n")
        # The backup folder the run told (the store's own backup in it).
        result = self.restore(folder, os.path.join(self.backup, "inbox"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(tree(folder), {**before, "99": b"Subject: since\n\nnew mail\n"})


if __name__ == "__main__":
    unittest.main()
