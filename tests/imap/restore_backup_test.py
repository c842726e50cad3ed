"""vantrel-batch --restore-backup against the tests' Dovecot: after an IMAP run, the
originals of its backup go back in place of their cleaned messages, flags and internal dates
included; mail that arrived since stays, a cleaned message changed since is left and told,
and a restore cut at any step is finished by a rerun with every message once. Run by CTest
with VANTREL_BATCH_EXE and VANTREL_MAILGEN.
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cutting_proxy import Cut, CuttingProxy  # noqa: E402
from dovecot_server import Client  # noqa: E402
from imap_server_test import (ALICE, APPEND, EXPUNGE, STORE, DovecotServer,  # noqa: E402
                              ServerCase, message_id, three_messages_with_attachments,
                              upload_all)


class RestoreCase(ServerCase):
    def clean(self):
        upload_all(self.server, three_messages_with_attachments())
        before = self.server_messages()
        result = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        cleaned = [m for m in self.server_messages() if m["bytes"].startswith(b"X-Vantrel-Replaces:")]
        self.assertGreater(len(cleaned), 3)
        return before, cleaned

    def restore(self, port=None, whole_folder=False):
        """With `whole_folder` the run's backup folder is given, not the folder's mbox."""
        backup = self.backup if whole_folder else os.path.join(self.backup, "alice@127.0.0.1",
                                                                 "INBOX.mbox")
        return self.batch("--restore-backup", backup, self.address(port=port))

    def assert_as_before(self, before, extra_flags=None):
        """Each original once, with its bytes, flags and internal date; no cleaned message."""
        after = self.server_messages()
        live = [m for m in after if "\\Deleted" not in m["flags"]]
        self.assertEqual(sorted(message_id(m["bytes"]) for m in live),
                         sorted(message_id(m["bytes"]) for m in before))
        by_id = {message_id(m["bytes"]): m for m in live}
        for old in before:
            now = by_id[message_id(old["bytes"])]
            self.assertEqual(now["bytes"], old["bytes"])
            self.assertEqual(now["date"], old["date"])
            flags = set(old["flags"]) | (extra_flags or {}).get(message_id(old["bytes"]), set())
            self.assertEqual(now["flags"], flags, message_id(old["bytes"]))
        return after


class RestoreTest(RestoreCase):
    def test_the_folder_as_it_was_with_new_mail_kept_and_a_changed_message_left(self):
        before, cleaned = self.clean()
        arrived = b"X-Test-Index: 99\r\nSubject: after the run\r\n\r\nnew mail\r\n"
        flagged, changed = cleaned[0], cleaned[1]
        with Client(self.server, ALICE) as client:
            client.upload("INBOX", arrived, "\\Seen", '"05-Apr-2024 09:00:00 +0000"')
            # The user flags one cleaned message, and another comes back edited (a client
            # that edits a message stores a new one and removes the old).
            client.imap.select("INBOX")
            client.imap.uid("STORE", str(flagged["uid"]), "+FLAGS", "(\\Flagged)")
            client.imap.close()
            client.upload("INBOX", changed["bytes"].replace(b"\r\n\r\n", b"\r\nX-Edited: 1\r\n\r\n", 1),
                          " ".join(changed["flags"]), f'"{changed["date"]}"')
            client.expunge_uid("INBOX", changed["uid"])

        result = self.restore()
        self.assertEqual(result.returncode, 3, result.stderr.decode())
        self.assertRegex(result.stderr.decode(), r"message UID \d+ was changed since the run "
                                                 r"cleaned it; it is left as it is")
        self.assertIn(f"{len(cleaned) - 1} originals put back", result.stderr.decode())
        changed_id = message_id(changed["bytes"])
        after = self.server_messages()
        edited = [m for m in after if message_id(m["bytes"]) == changed_id]
        self.assertEqual(len(edited), 1)
        self.assertIn(b"X-Edited: 1", edited[0]["bytes"])
        news = [m for m in after if message_id(m["bytes"]) == 99]
        self.assertEqual([(m["bytes"], m["flags"]) for m in news], [(arrived, {"\\Seen"})])
        rest = [m for m in after if message_id(m["bytes"]) not in (changed_id, 99)]
        self.assertEqual(len(rest), len(before) - 1)
        kept = [m for m in before if message_id(m["bytes"]) != changed_id]
        expected = {message_id(flagged["bytes"]): {"\\Flagged"}}
        by_id = {message_id(m["bytes"]): m for m in rest}
        for old in kept:
            now = by_id[message_id(old["bytes"])]
            self.assertEqual((now["bytes"], now["date"]), (old["bytes"], old["date"]))
            self.assertEqual(now["flags"], set(old["flags"]) | expected.get(message_id(old["bytes"]), set()))

        # A second restore finds nothing more to put back and changes nothing.
        again = self.restore(whole_folder=True)
        self.assertIn("0 originals put back", again.stderr.decode())
        self.assertEqual(self.server_messages(), after)

    def test_a_cut_at_each_step_is_finished_by_a_rerun(self):
        steps = [(APPEND, "before"), (APPEND, "during"), (APPEND, "after"), (STORE, "before"),
                 (STORE, "after"), (EXPUNGE, "before"), (EXPUNGE, "after")]
        for command, when in steps:
            with self.subTest(command=command.decode(), when=when):
                self.server.stop()
                self.server = DovecotServer(self.users)
                self.server.start()
                for name in ("backup", "state"):
                    os.system("rm -rf " + os.path.join(self.work, name))
                before, _ = self.clean()
                cut = Cut(command, when, nth=3)
                with CuttingProxy(self.server, cut) as proxy:
                    first = self.restore(port=proxy.port)
                self.assertTrue(cut.fired, "the cut was never reached")
                self.assertEqual(first.returncode, 4, first.stderr.decode())
                second = self.restore()
                self.assertEqual(second.returncode, 0, second.stderr.decode())
                self.assert_as_before(before)


    def test_a_cut_after_the_append_of_messages_without_message_id_or_date(self):
        # Such an original is looked for among the messages of its size and internal date.
        upload_all(self.server, [re.sub(rb"(?im)^(Message-ID|Date):[^\n]*\n", b"", m)
                                 for m in three_messages_with_attachments()])
        before = self.server_messages()
        self.assertFalse(any(b"Message-ID" in m["bytes"] for m in before))
        result = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        cut = Cut(APPEND, "after", nth=3)
        with CuttingProxy(self.server, cut) as proxy:
            self.restore(port=proxy.port)
        self.assertTrue(cut.fired)
        second = self.restore()
        self.assertEqual(second.returncode, 0, second.stderr.decode())
        self.assert_as_before(before)


class RestoreWithoutUidplusTest(RestoreCase):
    without_uidplus = True

    def test_cleaned_messages_stay_marked_and_a_rerun_puts_nothing_back_twice(self):
        upload_all(self.server, three_messages_with_attachments())
        before = self.server_messages()
        result = self.batch("--delete", "--expunge", "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        first = self.restore()
        self.assertEqual(first.returncode, 0, first.stderr.decode())
        self.assertIn(b"no UIDPLUS", first.stderr)
        after = self.assert_as_before(before)
        marked = [m for m in after if "\\Deleted" in m["flags"]]
        self.assertTrue(marked)
        self.assertTrue(all(m["bytes"].startswith(b"X-Vantrel-Replaces:") for m in marked))
        again = self.restore()
        self.assertEqual(again.returncode, 0, again.stderr.decode())
        self.assertIn(b"0 originals put back", again.stderr)
        self.assertEqual(self.server_messages(), after)


class RestoreOnScriptedGmailTest(RestoreCase):
    """Against gmail_endpoint.py, which answers as Google documents its extension."""

    def test_labels_carried_and_the_cleaned_messages_gone_through_the_trash(self):
        from gmail_endpoint import GmailEndpoint
        all_mail = self.gmail_folders(three_messages_with_attachments()[:4])
        before = self.server_messages(all_mail)
        with GmailEndpoint(self.server) as gmail:
            for m in before:
                gmail.labels[m["uid"]] = ["\\Inbox", f"label {message_id(m['bytes'])}"]
            address = self.address("[Gmail]/All Mail", port=gmail.port)
            result = self.batch("--delete", "--backup", self.backup, address)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            cleaned = [m for m in self.server_messages(all_mail)
                       if m["bytes"].startswith(b"X-Vantrel-Replaces:")]
            self.assertTrue(cleaned)
            # The user labels one cleaned message after the run.
            gmail.labels[cleaned[0]["uid"]].append("later")
            restored = self.batch("--restore-backup", self.backup, address)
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


class RestoreRefusalTest(RestoreCase):
    def test_a_missing_backup_is_told_and_nothing_changes(self):
        upload_all(self.server, three_messages_with_attachments()[:2])
        before = self.server_messages()
        result = self.restore()
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"cannot read the backup", result.stderr)
        self.assertEqual(self.server_messages(), before)


if __name__ == "__main__":
    unittest.main()
