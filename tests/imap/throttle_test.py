"""A server that throttles: a proxy in front of the tests' Dovecot turns connections away
("try later", too many at once) and refuses commands for a while, as Dovecot, Gmail and
Microsoft 365 do. Jobs wait, with waits that double, and finish; a job the server still
turns away when its waits run out exits 75 with a report that asks for a rerun. Run by
CTest with VANTREL_BATCH_EXE."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dovecot_server  # noqa: E402
from dovecot_server import Client, DovecotServer, User  # noqa: E402
from throttling_proxy import ThrottlingProxy  # noqa: E402
from accounts_server_test import OneConnectionEach, message  # noqa: E402

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
ADMIN = User("admin", "admins-secret")
USERS = [User(f"user{n}", f"pw{n}") for n in range(6)]
RETRY_LATER = 75


class ThrottleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not dovecot_server.available():
            raise unittest.SkipTest("Dovecot (dovecot-imapd) is not installed")
        cls.server = DovecotServer(USERS, masters=[ADMIN])
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vantrel-throttle-test-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        self.password = os.path.join(self.work, "admin-password")
        with open(self.password, "w") as f:
            f.write(ADMIN.password + "\n")
        os.chmod(self.password, 0o600)
        for user in USERS:
            with Client(self.server, user) as client:
                if client.imap.select("INBOX")[1][0] != b"0":
                    client.imap.store("1:*", "+FLAGS.SILENT", "(\\Deleted)")
                    client.imap.expunge()
                for n in range(2):
                    client.upload("INBOX", message(n))
        self.reports = os.path.join(self.work, "reports")

    def accounts(self, port):
        path = os.path.join(self.work, "accounts")
        with open(path, "w") as f:
            f.write("".join(f"imaps://{u.name}@127.0.0.1:{port}/INBOX\n" for u in USERS))
        return path

    def job(self, accounts, index, *extra, ca_file=None):
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(self.work, "state"))
        env.pop("JOB_COMPLETION_INDEX", None)
        return subprocess.Popen(
            [BATCH, "--ca-file", ca_file or self.server.ca_file, "--delete", "--admin-user", ADMIN.name,
             "--admin-password-file", self.password, "--accounts", accounts, "--index",
             str(index), "--report-json", self.reports, "--quiet", *extra],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)

    def report(self, index):
        for name in os.listdir(self.reports):
            with open(os.path.join(self.reports, name)) as f:
                report = json.load(f)
            if report["index"] == index:
                return report
        self.fail(f"no report of mailbox {index}")

    def cleaned(self, user):
        with Client(self.server, user) as client:
            messages = client.messages("INBOX")
        return [m["bytes"].startswith(b"X-Vantrel-Replaces: ") and b"QUJDQUJD" not in m["bytes"]
                for m in messages]

    def test_jobs_turned_away_wait_and_finish(self):
        # The first four connections are turned away (at the greeting and at the login, in
        # turn), and no more than two are served at once, while six jobs start together.
        with ThrottlingProxy(self.server, refuse_first=4, at_once=2) as proxy:
            accounts = self.accounts(proxy.port)
            jobs = [self.job(accounts, i) for i in range(len(USERS))]
            ends = [(j.wait(timeout=240), j.stderr.read().decode()) for j in jobs]
        for index, (status, err) in enumerate(ends):
            with self.subTest(mailbox=index):
                self.assertEqual(status, 0, err)
                self.assertEqual(self.report(index)["outcome"], "done")
                self.assertEqual(self.cleaned(USERS[index]), [True, True])
        self.assertGreaterEqual(proxy.turned_away, 4)
        self.assertLessEqual(proxy.most_at_once, 2)
        said = "".join(err for _, err in ends)
        self.assertIn("the server throttles, trying again in", said)
        self.assertIn("Maximum number of connections from user+IP exceeded", said)
        self.assertIn("Too many simultaneous connections", said)

    def test_dovecots_own_limit_of_connections_is_waited_for(self):
        # Dovecot itself, one connection per user at a time: while a mail program holds
        # user2's, the job's login is turned away ("Maximum number of connections from
        # user+IP exceeded"); once the program is gone, the job gets in.
        server = OneConnectionEach([USERS[2]], masters=[ADMIN])
        server.start()
        self.addCleanup(server.stop)
        with Client(server, USERS[2]) as client:
            for n in range(2):
                client.upload("INBOX", message(n))
        holder = Client(server, USERS[2])
        threading.Timer(3, holder.close).start()
        path = os.path.join(self.work, "accounts-one")
        with open(path, "w") as f:
            f.write(f"imaps://{USERS[2].name}@127.0.0.1:{server.imaps_port}/INBOX\n")
        job = self.job(path, 0, ca_file=server.ca_file)
        status, err = job.wait(timeout=120), job.stderr.read().decode()
        self.assertEqual(status, 0, err)
        self.assertIn("Maximum number of connections from user+IP exceeded", err)
        self.assertIn("the server throttles, trying again in", err)
        with Client(server, USERS[2]) as client:
            cleaned = [b"QUJDQUJD" not in m["bytes"] for m in client.messages("INBOX")]
        self.assertEqual(cleaned, [True, True])

    def test_commands_refused_for_a_while_then_the_folder_is_finished(self):
        cases = [  # the command refused once with Microsoft 365's "Server Unavailable"
            # The download of a message: the folder is run again on a new login.
            ("a download", rb"UID FETCH \d+ .*BODY\.PEEK\[\]"),
            # The lock folder's CREATE: never taken for a server that refuses lock folders,
            # which would let a run on another machine in.
            ("the lock folder's CREATE", rb"CREATE \"?vantrel-lock-"),
        ]
        for index, (name, command) in enumerate(cases):
            with self.subTest(name), ThrottlingProxy(self.server, command=command,
                                                     refuse_commands=1) as proxy:
                job = self.job(self.accounts(proxy.port), index)
                status, err = job.wait(timeout=120), job.stderr.read().decode()
                self.assertEqual(status, 0, err)
                self.assertEqual(proxy.commands_refused, 1)
                self.assertIn("Server Unavailable", err)
                self.assertNotIn("refuses the lock folder", err)
                self.assertEqual(self.cleaned(USERS[index]), [True, True])
                report = self.report(index)
                self.assertEqual((report["outcome"], report["attachments_removed"]),
                                 ("done", 2))

    def test_a_job_still_throttled_when_its_waits_run_out_exits_75(self):
        cases = [  # what the server says, --throttle-wait, what the job says at its end
            ("Dovecot's limit", {}, "3", "still throttles after"),
            ("Microsoft 365's wait, longer than the job's",
             {"greeting_bye": b"* BYE Request is throttled. Suggested Backoff Time: 600000 "
                              b"milliseconds\r\n"}, "60", "it asks for a wait of 600 s"),
        ]
        for name, proxy_args, limit, words in cases:
            with self.subTest(name), ThrottlingProxy(self.server, refuse_first=1000,
                                                     **proxy_args) as proxy:
                job = self.job(self.accounts(proxy.port), 1, "--throttle-wait", limit)
                status, err = job.wait(timeout=120), job.stderr.read().decode()
                self.assertEqual(status, RETRY_LATER, err)
                self.assertIn(words, err)
                self.assertIn("run again later", err)
                report = self.report(1)
                self.assertEqual((report["outcome"], report["rerun_needed"]),
                                 ("retry later", True))
                self.assertEqual(report["folders"][0]["status"], "throttled")
                self.assertEqual(self.cleaned(USERS[1]), [False, False])


if __name__ == "__main__":
    unittest.main()
