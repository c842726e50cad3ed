"""A server's mailboxes cleaned by GNU parallel over two ssh logins, as the README shows: two
sshd started here on loopback ports (keys made at the start), one vantrel-batch job per line
of the account list with --index, a job log; parallel killed midway, the jobs it left running
on the far side let finish, then resumed with --resume-failed. Every mailbox must be cleaned
once, every message once, each report present. The mailboxes are local Maildirs, on the
folder both logins share. Skipped where this is not root or sshd or parallel is missing. Run
by CTest with VANTREL_BATCH_EXE."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
SSHD = shutil.which("sshd") or "/usr/sbin/sshd"
MAILBOXES = 40
MESSAGES = 12
PAYLOAD = b"QUJD" * 2000


def message(box, n):
    return (b"From: a@example.org\nSubject: box %d message %d\nMIME-Version: 1.0\n"
            b"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
            b"hello\n--b\nContent-Type: application/pdf; name=a.pdf\n"
            b"Content-Transfer-Encoding: base64\n\n" % (box, n) + PAYLOAD + b"\n--b--\n")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class SshLogins:
    """Two sshd of the test's own on loopback ports, logged in to as m1 and m2, and GNU
    parallel over them with a job log."""

    def skip_without_ssh(self):
        if os.getuid() != 0:
            self.skipTest("two sshd on the loopback need root")
        for tool in (SSHD, shutil.which("parallel"), shutil.which("ssh"),
                     shutil.which("ssh-keygen")):
            if tool is None or not os.path.exists(tool):
                self.skipTest("sshd, ssh or GNU parallel is not installed")

    def start_two_sshd(self):
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's privilege separation folder
        keys = os.path.join(self.work, "keys")
        os.makedirs(keys, mode=0o700)
        for name in ("host", "client"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(keys, name)], check=True)
        shutil.copy(os.path.join(keys, "client.pub"), os.path.join(keys, "authorized_keys"))
        config_lines = []
        for machine in ("m1", "m2"):
            port = free_port()
            conf = os.path.join(self.work, f"sshd-{machine}.conf")
            with open(conf, "w") as f:
                f.write(f"ListenAddress 127.0.0.1:{port}\nHostKey {keys}/host\n"
                        f"AuthorizedKeysFile {keys}/authorized_keys\nPidFile "
                        f"{self.work}/sshd-{machine}.pid\nPermitRootLogin prohibit-password\n"
                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                        "UsePAM no\nStrictModes no\nMaxStartups 50\nMaxSessions 50\n")
            with open(os.path.join(self.work, f"{machine}.log"), "w") as log:
                server = subprocess.Popen([SSHD, "-D", "-e", "-f", conf],
                                          stdout=subprocess.DEVNULL, stderr=log)
            self.addCleanup(self.stop, server)
            config_lines += [f"Host {machine}", "  HostName 127.0.0.1", f"  Port {port}",
                             "  User root", f"  IdentityFile {keys}/client",
                             "  IdentitiesOnly yes", "  StrictHostKeyChecking no",
                             "  UserKnownHostsFile /dev/null", "  LogLevel ERROR",
                             "  BatchMode yes"]
            self.wait_for(lambda: self.listening(port), f"sshd {machine} on port {port}")
        config = os.path.join(self.work, "ssh_config")
        with open(config, "w") as f:
            f.write("\n".join(config_lines) + "\n")
        return config

    @staticmethod
    def stop(process):
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    @staticmethod
    def listening(port):
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0

    @staticmethod
    def wait_for(done, what, seconds=60):
        end = time.monotonic() + seconds
        while not done():
            if time.monotonic() > end:
                raise AssertionError(f"{what}: not in {seconds} s")
            time.sleep(0.1)

    def parallel_over_both(self, job, jobs, *extra, per_login=2):
        command = ["parallel", "--will-cite", "--ssh", f"ssh -F {self.ssh_config}",
                   "-S", f"{per_login}/m1,{per_login}/m2", "--joblog", self.joblog, *extra,
                   *job, ":::", *jobs]
        return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, start_new_session=True)

    def joblog_rows(self):
        if not os.path.exists(self.joblog):
            return []
        with open(self.joblog) as f:
            return [line.split("\t") for line in f.read().splitlines()[1:]]

    def assert_each_job_ended_done(self, rows, mailboxes):
        """Each index in the job log, its last run done, and both logins used."""
        by_job = {}
        for row in rows:
            by_job.setdefault(row[-1].split("--index ")[1].split()[0], []).append(int(row[6]))
        self.assertEqual(sorted(by_job, key=int), [str(i) for i in range(mailboxes)])
        for index, statuses in by_job.items():
            self.assertEqual(statuses[-1], 0, f"job {index}: {statuses}")
        self.assertEqual({row[1] for row in rows}, {"m1", "m2"})

    def assert_each_report_done(self, mailboxes):
        """A report per mailbox, each done, and the summary of them all."""
        reports = {}
        for name in os.listdir(self.reports):
            with open(os.path.join(self.reports, name)) as f:
                report = json.load(f)
            reports[report["index"]] = report
        self.assertEqual(sorted(reports), list(range(mailboxes)))
        self.assertTrue(all(r["outcome"] == "done" for r in reports.values()))
        summary = subprocess.run([self.batch, "--summarise", self.reports, "--accounts",
                                  self.accounts], capture_output=True, timeout=60)
        self.assertEqual(summary.returncode, 0, summary.stdout.decode())
        self.assertRegex(summary.stdout.decode(), rf"(?m)^all +{mailboxes} ")

    def jobs_running(self):
        found = subprocess.run(["pgrep", "-f", self.batch], capture_output=True)
        return found.returncode == 0


class ParallelOverSshTest(SshLogins, unittest.TestCase):
    def setUp(self):
        self.skip_without_ssh()
        self.work = tempfile.mkdtemp(prefix="vantrel-parallel-test-")
        self.addCleanup(shutil.rmtree, self.work, True)
        # A copy of the program of this test's own: its jobs are told from any other run's.
        self.batch = os.path.join(self.work, "vantrel-batch")
        shutil.copy(BATCH, self.batch)
        self.ssh_config = self.start_two_sshd()
        self.accounts = os.path.join(self.work, "accounts")
        with open(self.accounts, "w") as f:
            f.write("# the mailboxes, one a line\n")
            for box in range(MAILBOXES):
                folder = os.path.join(self.work, "mail", f"user{box}", "Maildir")
                for part in ("cur", "new", "tmp"):
                    os.makedirs(os.path.join(folder, part))
                for n in range(MESSAGES):
                    with open(os.path.join(folder, "cur", f"{1700000000 + n}.M{n}P{box}.host:2,S"),
                              "wb") as m:
                        m.write(message(box, n))
                f.write(folder + "\n")
        self.reports = os.path.join(self.work, "reports")
        self.joblog = os.path.join(self.work, "joblog")

    def parallel(self, *extra):
        return self.parallel_over_both(
            [self.batch, "--delete", "--replace", "--accounts", self.accounts, "--index", "{}",
             "--report-json", self.reports, "--backup", os.path.join(self.work, "backup"),
             "--quiet"], [str(i) for i in range(MAILBOXES)], *extra)

    def test_killed_midway_and_resumed_every_mailbox_cleaned_once(self):
        first = self.parallel()
        self.wait_for(lambda: len(self.joblog_rows()) >= 4 or first.poll() is not None,
                      "four jobs done", 300)
        # Killed as a machine's end or a stray signal would: parallel and its ssh clients at
        # once, with no time to wait for the jobs it had started.
        os.killpg(first.pid, signal.SIGKILL)
        first.communicate()
        done_before = len(self.joblog_rows())
        self.assertLess(done_before, MAILBOXES, "the run ended before it could be cut")
        # The jobs already started on the far side go on; they end by themselves.
        self.wait_for(lambda: not self.jobs_running(), "the jobs left running", 300)

        resumed = self.parallel("--resume-failed")
        out, err = resumed.communicate(timeout=600)
        self.assertEqual(resumed.returncode, 0, err.decode(errors="replace"))
        rows = self.joblog_rows()
        self.assertGreater(len(rows), done_before)  # the resumed run had jobs to do
        print(f"{done_before} jobs done when cut, {len(rows) - done_before} resumed",
              file=sys.stderr)
        self.assert_each_job_ended_done(rows, MAILBOXES)

        # Each mailbox: every message once, none with its attachment, one backup each.
        with open(self.accounts) as f:
            folders = [line.strip() for line in f if line.strip() and not line.startswith("#")]
        for box, folder in enumerate(folders):
            with self.subTest(box=box):
                names = [os.path.join(folder, part, n) for part in ("cur", "new")
                         for n in os.listdir(os.path.join(folder, part))]
                subjects = []
                for name in names:
                    with open(name, "rb") as m:
                        data = m.read()
                    self.assertNotIn(PAYLOAD[:400], data, name)
                    subjects.append(data.split(b"Subject: ")[1].split(b"\n")[0])
                self.assertEqual(sorted(subjects),
                                 sorted(b"box %d message %d" % (box, n) for n in range(MESSAGES)))
                self.assertFalse(os.path.exists(folder + ".new"))
        backups = []
        for top, _, files in os.walk(os.path.join(self.work, "backup")):
            for name in files:
                with open(os.path.join(top, name), "rb") as m:
                    data = m.read()
                if b"Subject: box " in data:
                    backups.append(data.split(b"Subject: ")[1].split(b"\n")[0])
        self.assertEqual(sorted(backups), sorted(b"box %d message %d" % (b, n)
                                                 for b in range(MAILBOXES)
                                                 for n in range(MESSAGES)))

        self.assert_each_report_done(MAILBOXES)


if __name__ == "__main__":
    unittest.main()
