"""vantrel-batch --restore DIR against the tests' Dovecot: after a --detach run on a folder,
the files go back into its messages, each message byte for byte the original with its flags
and internal date, mail that arrived since untouched; a changed file leaves its message; a
restore cut at each step, or killed, is finished by a rerun with every message once. Run by
CTest with VANTREL_BATCH_EXE and VANTREL_MAILGEN.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cutting_proxy import Cut, CuttingProxy  # noqa: E402
from dovecot_server import Client  # noqa: E402
from imap_server_test import (ALICE, APPEND, EXPUNGE, STORE, DovecotServer,  # noqa: E402
                              ServerCase, message_id, three_messages_with_attachments,
                              upload_all)


class RestoreDetachedTest(ServerCase):
    def detach(self):
        upload_all(self.server, three_messages_with_attachments())
        before = self.server_messages()
        self.files = os.path.join(self.work, "files")
        result = self.batch("--detach", self.files, "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        with open(os.path.join(self.files, "vantrel-manifest.jsonl"), encoding="utf-8") as f:
            self.entries = [json.loads(line) for line in f]
        self.assertGreater(len(self.entries), 3)
        self.assertTrue(all(e["exact"] for e in self.entries))
        return before

    def restore(self, port=None, env_more=None):
        return self.batch("--restore", self.files, "--backup", self.backup,
                          self.address(port=port), env_more=env_more)

    def assert_as_before(self, before, extra=()):
        live = [m for m in self.server_messages() if "\\Deleted" not in m["flags"]]
        self.assertEqual(sorted(message_id(m["bytes"]) for m in live),
                         sorted([message_id(m["bytes"]) for m in before] + list(extra)))
        by_id = {message_id(m["bytes"]): m for m in live}
        for old in before:
            now = by_id[message_id(old["bytes"])]
            self.assertEqual((now["bytes"], now["date"], now["flags"]),
                             (old["bytes"], old["date"], old["flags"]))

    def test_every_message_back_byte_for_byte_with_new_mail_kept(self):
        before = self.detach()
        arrived = b"X-Test-Index: 99\r\nSubject: after the run\r\n\r\nnew mail\r\n"
        with Client(self.server, ALICE) as client:
            client.upload("INBOX", arrived, "\\Seen", '"05-Apr-2024 09:00:00 +0000"')
        # One message alone first, by its Message-ID; then the rest.
        one = next(e for e in self.entries if e["message_id"])
        cleaned = {message_id(m["bytes"]): m["bytes"] for m in self.server_messages()}
        result = self.batch("--restore", self.files, "--backup", self.backup, "--message-id",
                            one["message_id"], self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        now = {message_id(m["bytes"]): m["bytes"] for m in self.server_messages()
               if "\\Deleted" not in m["flags"]}
        originals = {message_id(m["bytes"]): m["bytes"] for m in before}
        for i, data in now.items():
            if i == 99:
                continue
            wanted = originals[i] if one["message_id"].encode() in originals[i] else cleaned[i]
            self.assertEqual(data, wanted, i)
        result = self.restore()
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn(b"put back byte for byte", result.stderr)
        self.assert_as_before(before, extra=[99])
        # The cleaned messages are in the backup; a second restore changes nothing.
        self.assertTrue(os.path.exists(os.path.join(
            self.backup, "alice@127.0.0.1", "INBOX.before-restore.mbox")))
        after = self.server_messages()
        again = self.restore()
        self.assertEqual(again.returncode, 0, again.stderr.decode())
        self.assertEqual(self.server_messages(), after)

    def test_a_changed_file_leaves_its_message(self):
        before = self.detach()
        changed = self.entries[0]
        with open(os.path.join(self.files, changed["path"]), "ab") as f:
            f.write(b"x")
        cleaned = {message_id(m["bytes"]): m["bytes"] for m in self.server_messages()}
        result = self.restore()
        self.assertEqual(result.returncode, 3, result.stderr.decode())
        self.assertIn(b"has changed since it was detached", result.stderr)
        originals = {message_id(m["bytes"]): m["bytes"] for m in before}
        left = [i for i, b in originals.items() if changed["part_header"].encode() in b
                and changed["message_id"].encode() in b]
        self.assertEqual(len(left), 1)
        now = {message_id(m["bytes"]): m["bytes"] for m in self.server_messages()
               if "\\Deleted" not in m["flags"]}
        self.assertEqual(now[left[0]], cleaned[left[0]])
        self.assertEqual({i: b for i, b in now.items() if i != left[0]},
                         {i: b for i, b in originals.items() if i != left[0]})

    def test_a_cut_or_kill_at_each_step_is_finished_by_a_rerun(self):
        steps = [(APPEND, "before"), (APPEND, "after"), (STORE, "after"), (EXPUNGE, "before"),
                 "server-backed-up", "server-appending", "server-appended", "server-marked"]
        for step in steps:
            with self.subTest(step=step):
                self.server.stop()
                self.server = DovecotServer(self.users)
                self.server.start()
                for name in ("backup", "state", "files"):
                    os.system("rm -rf " + os.path.join(self.work, name))
                before = self.detach()
                if isinstance(step, str):
                    first = self.restore(env_more={"VANTREL_BATCH_TEST_STOP_AT": step})
                    self.assertEqual(first.returncode, 9, first.stderr.decode())
                else:
                    cut = Cut(step[0], step[1], nth=2)
                    with CuttingProxy(self.server, cut) as proxy:
                        first = self.restore(port=proxy.port)
                    self.assertTrue(cut.fired, "the cut was never reached")
                    self.assertEqual(first.returncode, 4, first.stderr.decode())
                second = self.restore()
                self.assertEqual(second.returncode, 0, second.stderr.decode())
                self.assert_as_before(before)


class RestoreDetachedOnScriptedGmailTest(ServerCase):
    """Against gmail_endpoint.py, which answers as Google documents its extension."""

    def test_labels_carried_and_the_cleaned_messages_gone_through_the_trash(self):
        from gmail_endpoint import GmailEndpoint
        all_mail = self.gmail_folders(three_messages_with_attachments()[:4])
        before = self.server_messages(all_mail)
        files = os.path.join(self.work, "files")
        with GmailEndpoint(self.server) as gmail:
            for m in before:
                gmail.labels[m["uid"]] = ["\\Inbox", f"label {message_id(m['bytes'])}"]
            address = self.address("[Gmail]/All Mail", port=gmail.port)
            result = self.batch("--detach", files, "--backup", self.backup, address)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            cleaned = [m for m in self.server_messages(all_mail)
                       if m["bytes"].startswith(b"X-Vantrel-Replaces:")]
            self.assertTrue(cleaned)
            gmail.labels[cleaned[0]["uid"]].append("later")
            restored = self.batch("--restore", files, "--backup", self.backup, address)
            self.assertEqual(restored.returncode, 0, restored.stderr.decode())
            after = self.server_messages(all_mail)
            self.assertEqual(sorted((m["bytes"], m["date"], sorted(m["flags"])) for m in after),
                             sorted((m["bytes"], m["date"], sorted(m["flags"])) for m in before))
            self.assertEqual(self.server_messages('"[Gmail]/Trash"'), [])
            for m in after:
                wanted = ["\\Inbox", f"label {message_id(m['bytes'])}"]
                if message_id(m["bytes"]) == message_id(cleaned[0]["bytes"]):
                    wanted.append("later")
                self.assertEqual(sorted(gmail.labels.get(m["uid"], [])), sorted(wanted))


if __name__ == "__main__":
    unittest.main()
