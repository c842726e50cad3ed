"""One run at a time per local mailbox, also from machines that share its folder: a Maildir
and an mbox file given to two runs at once (one cleans, the other says it is busy and exits
75, or with --wait waits), a lock left by a killed run taken over, and locks of another
host (a run in a UTS namespace of its own, as a second machine on the shared folder would
be; skipped where that cannot be made) busy until they are stale. Run by CTest with
VANTREL_BATCH_EXE."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
RETRY_LATER = 75
PAYLOAD = b"QUJD" * 3000
MESSAGES = 60


def message(n):
    return (b"From: a@example.org\nSubject: message %d\nMIME-Version: 1.0\n"
            b"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
            b"hello\n--b\nContent-Type: application/pdf; name=a.pdf\n"
            b"Content-Transfer-Encoding: base64\n\n" % n + PAYLOAD + b"\n--b--\n")


def other_host_available():
    if os.getuid() != 0 or shutil.which("unshare") is None:
        return False
    return subprocess.run(["unshare", "--uts", "true"], capture_output=True).returncode == 0


class MailboxLockTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vantrel-mailbox-lock-test-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.maildir = os.path.join(self.work, "Maildir")
        for part in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(self.maildir, part))
        for n in range(MESSAGES):
            with open(os.path.join(self.maildir, "cur", f"{1700000000 + n}.M{n}P1.host:2,S"),
                      "wb") as f:
                f.write(message(n))
        self.lock = os.path.join(self.work, ".Maildir.vantrel-lock")
        self.backup = os.path.join(self.work, "backup")

    def start(self, *extra, host=None):
        command = [BATCH, "--delete", "--replace", "--quiet", "--backup", self.backup, *extra,
                   self.maildir]
        if host:
            # Another machine on the same shared folder: a host name of its own.
            command = ["unshare", "--uts", "sh", "-c", f'hostname {host} && exec "$@"', "sh",
                       *command]
        return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)

    def run_to_end(self, *extra, host=None):
        process = self.start(*extra, host=host)
        out, err = process.communicate(timeout=300)
        return process.returncode, err.decode()

    def hold_at_its_lock(self, process, lock=None):
        """Stops the run once it holds its lock (it goes on with SIGCONT), so that a second
        run surely meets it."""
        end = time.monotonic() + 60
        while not self.holder_written(lock or self.lock):
            self.assertIsNone(process.poll(), "the first run ended before it was seen")
            self.assertLess(time.monotonic(), end)
            time.sleep(0.001)
        process.send_signal(signal.SIGSTOP)

    @staticmethod
    def holder_written(lock):
        """The lock is made first and its note written after: a run stopped in between
        holds a lock that names no holder yet."""
        try:
            with open(lock, "rb") as f:
                note = f.read()
        except FileNotFoundError:
            return False
        return b"pid=" in note and note.endswith(b"\n")

    def assert_each_message_cleaned_once(self):
        names = os.listdir(os.path.join(self.maildir, "cur")) + os.listdir(
            os.path.join(self.maildir, "new"))
        subjects = []
        for name in names:
            for part in ("cur", "new"):
                path = os.path.join(self.maildir, part, name)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        data = f.read()
            self.assertNotIn(PAYLOAD[:100], data)
            subjects.append(data.split(b"Subject: ")[1].split(b"\n")[0])
        self.assertEqual(sorted(subjects), sorted(b"message %d" % n for n in range(MESSAGES)))
        backups = []
        for top, _, files in os.walk(self.backup):
            backups += [f for f in files if not f.startswith(".")]
        self.assertEqual(len(backups), MESSAGES)
        self.assertFalse(os.path.exists(self.lock))

    def test_two_runs_at_once_one_cleans_the_other_is_busy_or_waits(self):
        first = self.start()
        self.hold_at_its_lock(first)
        status, err = self.run_to_end()
        self.assertEqual(status, RETRY_LATER, err)
        self.assertIn("Maildir: the mailbox is busy: another run works on it (process "
                      f"{first.pid} on {socket.gethostname()}, ", err)
        self.assertIn("run again later, or with --wait", err)
        waiting = self.start("--wait")
        time.sleep(1)
        first.send_signal(signal.SIGCONT)
        out, first_err = first.communicate(timeout=300)
        self.assertEqual(first.returncode, 0, first_err.decode())
        out, err = waiting.communicate(timeout=300)
        self.assertEqual(waiting.returncode, 0, err.decode())
        self.assertIn(b"the mailbox is busy", err)
        self.assertIn(b"; waiting", err)
        self.assert_each_message_cleaned_once()

    def test_a_lock_left_by_a_killed_run_is_taken_over(self):
        killed = self.start()
        self.hold_at_its_lock(killed)
        killed.send_signal(signal.SIGKILL)
        killed.wait()
        self.assertTrue(os.path.exists(self.lock))
        status, err = self.run_to_end()
        self.assertEqual(status, 0, err)
        self.assert_each_message_cleaned_once()

    def test_locks_of_another_host_and_of_a_process_gone(self):
        now = time.time()
        cases = [  # the lock's note, its age in seconds, the outcome
            ("another host's fresh lock", "host=elsewhere; pid=4242", 0, RETRY_LATER),
            ("another host's lock left for longer than a run refreshes it",
             "host=elsewhere; pid=4242", 31 * 60, 0),
            ("a process of this host that is gone", f"host={socket.gethostname()}; pid=999999",
             0, 0),
            ("a lock file still without its note", "", 0, RETRY_LATER),
        ]
        for name, holder, age, expected in cases:
            with self.subTest(name):
                with open(self.lock, "w") as f:
                    if holder:
                        f.write(f"X-Vantrel-Lock: {holder}; time={int(now - age)}\n")
                os.utime(self.lock, (now - age, now - age))
                status, err = self.run_to_end()
                self.assertEqual(status, expected, err)
                if expected == RETRY_LATER:
                    self.assertIn("the mailbox is busy", err)
                    self.assertTrue(os.path.exists(self.lock))
                    os.remove(self.lock)
                else:
                    self.assertFalse(os.path.exists(self.lock))
        # A restore keeps to the lock as a run does.
        with open(self.lock, "w") as f:
            f.write(f"X-Vantrel-Lock: host=elsewhere; pid=4242; time={int(now)}\n")
        restore = subprocess.run([BATCH, "--restore-backup", self.backup, self.maildir],
                                 capture_output=True, timeout=300)
        self.assertEqual(restore.returncode, RETRY_LATER, restore.stderr.decode())
        self.assertIn(b"the mailbox is busy", restore.stderr)

    def test_a_run_on_another_machine_is_kept_out_until_the_first_ends(self):
        if not other_host_available():
            self.skipTest("no UTS namespace for a second host name (needs root)")
        first = self.start()
        self.hold_at_its_lock(first)
        status, err = self.run_to_end(host="second-machine")
        self.assertEqual(status, RETRY_LATER, err)
        self.assertIn(f"(process {first.pid} on {socket.gethostname()}, ", err)
        first.send_signal(signal.SIGCONT)
        first.communicate(timeout=300)
        self.assertEqual(first.returncode, 0)
        status, err = self.run_to_end(host="second-machine")
        self.assertEqual(status, 0, err)
        self.assert_each_message_cleaned_once()

    def test_an_mbox_file_is_locked_beside_it(self):
        mbox = os.path.join(self.work, "Inbox")
        with open(mbox, "wb") as f:
            for n in range(MESSAGES):
                f.write(b"From a@example.org Mon Jan  2 10:00:00 2027\n" + message(n) + b"\n")
        lock = os.path.join(self.work, ".Inbox.vantrel-lock")
        first = subprocess.Popen([BATCH, "--delete", "--quiet", mbox], stderr=subprocess.PIPE)
        self.hold_at_its_lock(first, lock)
        second = subprocess.run([BATCH, "--delete", "--quiet", mbox], capture_output=True,
                                timeout=300)
        self.assertEqual(second.returncode, RETRY_LATER, second.stderr.decode())
        self.assertIn(b"Inbox: the mailbox is busy", second.stderr)
        first.send_signal(signal.SIGCONT)
        first.communicate(timeout=300)
        self.assertEqual(first.returncode, 0)
        self.assertFalse(os.path.exists(lock))
        self.assertTrue(os.path.exists(mbox + ".new"))


if __name__ == "__main__":
    unittest.main()
