"""One job per mailbox against the tests' Dovecot: an account list run whole and line by
line (--index), each mailbox's report and exit status (done, retry later, needs a person),
and --summarise over the reports. Run by CTest with VANTREL_BATCH_EXE."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dovecot_server  # noqa: E402
from dovecot_server import Client, DovecotServer, User  # noqa: E402

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
PASSWORD = "pw-of-all"
USERS = [User("alice", PASSWORD), User("bob", "another"), User("carol", PASSWORD)]


class OneConnectionEach(DovecotServer):
    """A server that takes one connection per user at a time, as a throttling server does."""

    def _config(self):
        return super()._config() + "protocol imap {\n  mail_max_userip_connections = 1\n}\n"


def message(n):
    return (b"From: a@example.org\r\nSubject: m%d\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain"
            b"\r\n\r\nhello\r\n--b\r\nContent-Type: application/pdf; name=a%d.pdf\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" % (n, n)
            + b"QUJD" * 500 + b"\r\n--b--\r\n")


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class AccountListTest(unittest.TestCase):
    def setUp(self):
        if not dovecot_server.available():
            self.skipTest("Dovecot (dovecot-imapd) is not installed")
        self.server = OneConnectionEach(USERS)
        self.server.start()
        self.addCleanup(self.server.stop)
        self.work = tempfile.mkdtemp(prefix="vantrel-accounts-test-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        for user in (USERS[0], USERS[2]):
            with Client(self.server, user) as client:
                for n in range(3):
                    client.upload("INBOX", message(n))
        port = self.server.imaps_port
        self.mailboxes = {
            "alice": f"imaps://alice@127.0.0.1:{port}/INBOX",
            "bob": f"imaps://bob@127.0.0.1:{port}/INBOX",  # another password
            "nowhere": f"imaps://alice@127.0.0.1:{port}/Nowhere",
            "carol": f"imaps://carol@127.0.0.1:{port}/INBOX",  # busy while a client holds it
            "down": f"imaps://alice@127.0.0.1:{closed_port()}/INBOX",
        }
        self.list = os.path.join(self.work, "accounts")
        with open(self.list, "w") as f:
            f.write("# the server's mailboxes\n\n")
            f.write("".join(m + "\n" for m in self.mailboxes.values()))
        self.reports = os.path.join(self.work, "reports")

    def batch(self, *args, env=None):
        environment = dict(os.environ, VANTREL_IMAP_PASSWORD=PASSWORD,
                           XDG_STATE_HOME=os.path.join(self.work, "state"))
        environment.pop("JOB_COMPLETION_INDEX", None)
        environment.update(env or {})
        return subprocess.run([BATCH, "--ca-file", self.server.ca_file, "--delete",
                               "--backup", os.path.join(self.work, "backup"), *args],
                              capture_output=True, env=environment, timeout=300,
                              stdin=subprocess.DEVNULL, cwd=self.work)

    def read_reports(self):
        out = {}
        for name in sorted(os.listdir(self.reports)):
            self.assertTrue(name.endswith(".json"), name)
            with open(os.path.join(self.reports, name)) as f:
                report = json.load(f)
            out[report["mailbox"]] = report
        return out

    def test_each_mailbox_its_report_and_outcome_then_the_summary(self):
        with Client(self.server, USERS[2]):  # carol's one connection is taken
            whole = self.batch("--accounts", self.list, "--report-json", self.reports)
        self.assertEqual(whole.returncode, 76, whole.stderr.decode())  # the worst: a person
        reports = self.read_reports()
        expected = {  # mailbox: exit status, outcome, rerun needed, messages, attachments
            "alice": (0, "done", False, 3, 3),
            "bob": (76, "needs a person", False, 0, 0),
            "nowhere": (76, "needs a person", False, 0, 0),
            "carol": (75, "retry later", True, 0, 0),
            "down": (75, "retry later", True, 0, 0),
        }
        self.assertEqual(sorted(reports), sorted(self.mailboxes.values()))
        for index, (name, address) in enumerate(self.mailboxes.items()):
            with self.subTest(name):
                report = reports[address]
                status, outcome, rerun, messages, removed = expected[name]
                self.assertEqual((report["exit_status"], report["outcome"],
                                  report["rerun_needed"], report["messages"],
                                  report["attachments_removed"], report["index"]),
                                 (status, outcome, rerun, messages, removed, index))
        alice = reports[self.mailboxes["alice"]]
        self.assertGreater(alice["bytes_before"], alice["bytes_after"] + 3 * 1400)
        self.assertEqual(reports[self.mailboxes["bob"]]["folders"][0]["status"], "refused")
        self.assertNotIn(PASSWORD, json.dumps(reports))

        summary = subprocess.run([BATCH, "--summarise", self.reports], capture_output=True,
                                 timeout=60)
        self.assertEqual(summary.returncode, 76)
        text = summary.stdout.decode()
        self.assertRegex(text, r"(?m)^done +1 +3 +3 ")
        self.assertRegex(text, r"(?m)^retry later +2 ")
        self.assertRegex(text, r"(?m)^needs a person +2 ")
        rerun = sorted([self.mailboxes["carol"], self.mailboxes["down"]])
        self.assertIn("to run again (2):\n" + "".join(f"  {m}\n" for m in rerun), text)

        # Once carol's client is gone her line alone, as the Job's pod 3 runs it, is done.
        again = self.batch("--accounts", self.list, "--report-json", self.reports,
                           env={"JOB_COMPLETION_INDEX": "3"})
        self.assertEqual(again.returncode, 0, again.stderr.decode())
        carol = self.read_reports()[self.mailboxes["carol"]]
        self.assertEqual((carol["outcome"], carol["attachments_removed"]), ("done", 3))
        # A rerun of a done mailbox finds nothing more to do.
        done = self.batch("--accounts", self.list, "--index", "0", "--report-json", self.reports)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(self.read_reports()[self.mailboxes["alice"]]["attachments_removed"], 0)


if __name__ == "__main__":
    unittest.main()
