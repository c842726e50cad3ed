"""A server's 200 mailboxes on the tests' Dovecot, cleaned with an administrator's login (a
master user) by GNU parallel over two ssh logins: one vantrel-batch job per line of the
account list, parallel killed midway and resumed with --resume-failed while the jobs it
left running on the far side go on (the resumed ones wait for their mailbox with --wait).
Every mailbox must be cleaned once, every message once, each report present. Skipped where
this is not root or sshd, parallel or Dovecot is missing. Run by CTest with
VANTREL_BATCH_EXE."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "imap"))
import dovecot_server  # noqa: E402
from dovecot_server import Client, DovecotServer, User  # noqa: E402
from parallel_ssh_test import BATCH, SshLogins  # noqa: E402

MAILBOXES = 200
MESSAGES = 2
ADMIN = User("admin", "the-admins-s3cret")
PAYLOAD = b"QUJD" * 300


def message(box, n):
    return (b"From: a@example.org\r\nSubject: box %d message %d\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain"
            b"\r\n\r\nhello\r\n--b\r\nContent-Type: application/pdf; name=a.pdf\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" % (box, n) + PAYLOAD + b"\r\n--b--\r\n")


class DovecotMailboxesOverSshTest(SshLogins, unittest.TestCase):
    def setUp(self):
        self.skip_without_ssh()
        if not dovecot_server.available():
            self.skipTest("Dovecot (dovecot-imapd) is not installed")
        self.work = tempfile.mkdtemp(prefix="vantrel-parallel-dovecot-test-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.users = [User(f"user{b}", f"pw-{b}") for b in range(MAILBOXES)]
        self.server = DovecotServer(self.users, masters=[ADMIN])
        self.server.start()
        self.addCleanup(self.server.stop)
        self.batch = os.path.join(self.work, "vantrel-batch")
        shutil.copy(BATCH, self.batch)
        self.ssh_config = self.start_two_sshd()
        for box, user in enumerate(self.users):
            with Client(self.server, user) as client:
                for n in range(MESSAGES):
                    client.upload("INBOX", message(box, n))
        self.accounts = os.path.join(self.work, "accounts")
        with open(self.accounts, "w") as f:
            f.write("# the server's mailboxes\n")
            f.write("".join(f"imaps://{u.name}@127.0.0.1:{self.server.imaps_port}/INBOX\n"
                            for u in self.users))
        self.password = os.path.join(self.work, "admin-password")
        with open(self.password, "w") as f:
            f.write(ADMIN.password + "\n")
        os.chmod(self.password, 0o600)
        self.reports = os.path.join(self.work, "reports")
        self.joblog = os.path.join(self.work, "joblog")

    def parallel(self, *extra):
        # The far side's environment is its own: the state folder (the folder locks and the
        # journals, on the folder both logins share) goes with the command.
        return self.parallel_over_both(
            ["env", f"XDG_STATE_HOME={self.work}/state", self.batch, "--delete", "--ca-file",
             self.server.ca_file, "--admin-user", ADMIN.name, "--admin-password-file",
             self.password, "--accounts", self.accounts, "--index", "{}", "--report-json",
             self.reports, "--backup", os.path.join(self.work, "backup"), "--wait", "--quiet"],
            [str(i) for i in range(MAILBOXES)], *extra, per_login=4)

    def test_killed_midway_and_resumed_every_mailbox_cleaned_once(self):
        first = self.parallel()
        self.wait_for(lambda: len(self.joblog_rows()) >= MAILBOXES // 4 or
                      first.poll() is not None, "a quarter of the jobs done", 300)
        os.killpg(first.pid, signal.SIGKILL)
        first.communicate()
        done_before = len(self.joblog_rows())
        self.assertLess(done_before, MAILBOXES, "the run ended before it could be cut")
        left_running = self.jobs_running()

        # At once, while the jobs the cut left on the far side may still work.
        resumed = self.parallel("--resume-failed")
        out, err = resumed.communicate(timeout=600)
        self.assertEqual(resumed.returncode, 0, err.decode(errors="replace"))
        self.wait_for(lambda: not self.jobs_running(), "the jobs left running", 300)
        rows = self.joblog_rows()
        print(f"{done_before} jobs done when cut, {len(rows) - done_before} resumed, jobs left "
              f"running: {left_running}", file=sys.stderr)
        self.assert_each_job_ended_done(rows, MAILBOXES)

        # Every message once, cleaned, on the server and in its mailbox's backup.
        for box, user in enumerate(self.users):
            with self.subTest(box=box), Client(self.server, user) as client:
                messages = client.messages("INBOX")
                subjects = sorted(m["bytes"].split(b"Subject: ")[1].split(b"\r\n")[0]
                                  for m in messages)
                self.assertEqual(subjects, [b"box %d message %d" % (box, n)
                                            for n in range(MESSAGES)])
                for m in messages:
                    self.assertTrue(m["bytes"].startswith(b"X-Vantrel-Replaces: "))
                    self.assertNotIn(PAYLOAD[:200], m["bytes"])
                with open(os.path.join(self.work, "backup", f"{user.name}@127.0.0.1",
                                       "INBOX.mbox"), "rb") as f:
                    self.assertEqual(f.read().count(b"\nSubject: box %d message " % box),
                                     MESSAGES)

        self.assert_each_report_done(MAILBOXES)

if __name__ == "__main__":
    unittest.main()
