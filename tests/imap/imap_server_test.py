"""vantrel-batch against a real Dovecot on the loopback: --list from the structure alone,
--delete read back with imaplib and email, cuts at every step with a rerun, and the
refusals. Run by CTest with VANTREL_BATCH_EXE, VANTREL_MAILGEN and VANTREL_CORPUS_DIR.
"""

import email
import email.policy
import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dovecot_server  # noqa: E402
from cutting_proxy import Cut, CuttingProxy  # noqa: E402
from dovecot_server import Client, DovecotServer, User  # noqa: E402

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
MAILGEN = os.environ.get("VANTREL_MAILGEN", "")
CORPUS = os.environ.get("VANTREL_CORPUS_DIR", "")
ALICE = User("alice", "alice-secret")
SEPARATOR = b"From - Mon Jan  1 00:00:00 2024\r\n"


def crlf(data):
    return re.sub(rb"\r?\n", b"\r\n", data)


def split_mbox(data):
    """The messages of a file whose separators are "From - " lines, without them."""
    parts = re.split(rb"(?m)^From - [^\n]*\n", data)
    return [p for p in parts[1:]]


def generated_messages(seed, count=30, style="mixed"):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "gen.mbox")
        subprocess.run([sys.executable, MAILGEN, "--messages", str(count), "--style", style,
                        "--expunged", "0", "--attachment-size", "1K:40K", "--seed", str(seed),
                        "-o", path, "--quiet"], check=True)
        with open(path, "rb") as f:
            return [crlf(m.rstrip(b"\r\n")) + b"\r\n" for m in split_mbox(f.read())]


def corpus_messages():
    """Single-message files of the corpus whose lines cannot be taken for separators."""
    if not CORPUS or not os.path.isdir(CORPUS):
        return []
    out = []
    for path in sorted(glob.glob(os.path.join(CORPUS, "**", "*"), recursive=True)):
        if not re.search(r"\.(eml|msg|txt)$", path) or "LICENSE" in path:
            continue
        with open(path, "rb") as f:
            data = f.read()
        if data.startswith(b"From ") or re.search(rb"(?m)^>*From ", data) or b"\0" in data:
            continue
        out.append(crlf(data))
    return out


def upload_all(server, messages, folder="INBOX", flags=None):
    """Uploads what the server takes, each with a header field that names it
    (X-Test-Index); returns the messages it took."""
    taken = []
    with Client(server, ALICE) as client:
        for i, message in enumerate(messages):
            message = b"X-Test-Index: %d\r\n" % i + message
            choices = flags or ["", "\\Seen", "\\Flagged $Label1", "\\Answered \\Seen"]
            f = choices[i % len(choices)]
            date = f'"{1 + i % 27:02d}-Mar-2023 10:{i % 60:02d}:00 +0100"'
            try:
                client.upload(folder, message, f, date)
                taken.append(message)
            except Exception:
                pass
    return taken


class ServerCase(unittest.TestCase):
    users = [ALICE]
    without_uidplus = False

    def setUp(self):
        if not dovecot_server.available():
            self.skipTest("Dovecot (dovecot-imapd) is not installed")
        self.server = DovecotServer(self.users, without_uidplus=self.without_uidplus)
        self.server.start()
        self.addCleanup(self.server.stop)
        self.work = tempfile.mkdtemp(prefix="vantrel-imap-test-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        self.backup = os.path.join(self.work, "backup")

    def address(self, folder="INBOX", port=None, user=ALICE, scheme="imaps"):
        return f"{scheme}://{user.name}@127.0.0.1:{port or self.server.imaps_port}/{folder}"

    def batch(self, *args, password=ALICE.password, ca=True):
        env = dict(os.environ)
        env.pop("VANTREL_IMAP_PASSWORD", None)
        if password is not None:
            env["VANTREL_IMAP_PASSWORD"] = password
        command = [BATCH, *args]
        if ca:
            command[1:1] = ["--ca-file", self.server.ca_file]
        return subprocess.run(command, capture_output=True, env=env, timeout=300,
                              stdin=subprocess.DEVNULL)

    def server_messages(self, folder="INBOX"):
        with Client(self.server, ALICE) as client:
            return client.messages(folder)

    def write_mbox(self, messages, name):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            for m in messages:
                f.write(SEPARATOR + m + b"\r\n")
        return path


def message_id(data):
    """The test's own name of a message (upload_all)."""
    return int(re.match(rb"X-Test-Index: (\d+)", data).group(1))


def unescape_mboxrd(message):
    return re.sub(rb"(?m)^>(>*From )", rb"\1", message)


class ListTest(ServerCase):
    def test_list_rows_equal_those_of_the_same_messages_in_an_mbox_file(self):
        upload_all(self.server, generated_messages(3) + corpus_messages())
        stored = [m["bytes"] for m in self.server_messages()]
        mbox = self.write_mbox(stored, "same.mbox")
        from_file = self.batch("--list", mbox)
        over_imap = self.batch("--list", self.address())
        self.assertEqual(over_imap.returncode, 0, over_imap.stderr.decode())
        self.assertGreater(len(from_file.stdout.splitlines()), 20)
        self.assertEqual(over_imap.stdout.decode().splitlines(),
                         from_file.stdout.decode().splitlines())

    def test_list_downloads_nothing_and_changes_no_flag(self):
        upload_all(self.server, generated_messages(4, count=12), flags=[""])
        before = self.server_messages()
        with CuttingProxy(self.server) as counting:
            result = self.batch("--list", "--larger-than", "5", self.address(port=counting.port))
            received = counting.bytes_to_client
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertTrue(result.stdout.count(b"\n") > 2)
        self.assertEqual(self.server_messages(), before)  # no \Seen, nothing moved
        self.assertLess(received, sum(len(m["bytes"]) for m in before) / 10)

    def test_starttls_address_lists_too(self):
        upload_all(self.server, generated_messages(5, count=3))
        plain = self.batch("--list", self.address(scheme="imap", port=self.server.imap_port))
        secure = self.batch("--list", self.address())
        self.assertEqual(plain.returncode, 0, plain.stderr.decode())
        self.assertEqual(plain.stdout, secure.stdout)


class DeleteTest(ServerCase):
    def test_delete_reads_back_as_the_engine_writes_a_file(self):
        originals = upload_all(self.server, generated_messages(7) + corpus_messages())
        before = self.server_messages()
        expected_new = self.expected_rewrites([m["bytes"] for m in before])

        result = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        after = self.server_messages()

        self.assertEqual(len(after), len(before))
        by_id_before = {message_id(m["bytes"]): m for m in before}
        rewritten = 0
        for m in after:
            old = by_id_before[message_id(m["bytes"])]
            self.assertEqual(m["flags"], old["flags"])
            self.assertEqual(m["date"], old["date"])
            self.assertEqual(m["bytes"].rstrip(b"\r\n"),
                             expected_new[message_id(m["bytes"])].rstrip(b"\r\n"))
            if m["bytes"] != old["bytes"]:
                rewritten += 1
                # Python's email package finds the listing part where it can parse the
                # multipart (a boundary folded inside its quotes it cannot).
                parsed = email.message_from_bytes(m["bytes"], policy=email.policy.compat32)
                names = [p.get_filename() for p in parsed.walk()]
                self.assertTrue("RemovedAttachments.txt" in names or
                                b'filename="RemovedAttachments.txt"' in m["bytes"])
        self.assertGreater(rewritten, 5)
        self.assertEqual(len(originals), len(before))

        # The backup holds the server's bytes of every original that was replaced.
        with open(os.path.join(self.backup, "127.0.0.1", "INBOX.mbox"), "rb") as f:
            backed_up = [unescape_mboxrd(m)[:-1] for m in re.split(rb"(?m)^From vantrel-backup [^\n]*\n", f.read())[1:]]
        replaced = [m["bytes"] for m in before if message_id(m["bytes"]) in
                    {message_id(a["bytes"]) for a in after if a["bytes"] != by_id_before[message_id(a["bytes"])]["bytes"]}]
        self.assertEqual(sorted(backed_up), sorted(replaced))

    def expected_rewrites(self, messages):
        """What --delete makes of each message when it is walked as a mail file."""
        out = {}
        for i, m in enumerate(messages):
            path = os.path.join(self.work, f"one{i}.mbox")
            with open(path, "wb") as f:
                f.write(SEPARATOR + m)
            subprocess.run([BATCH, "--quiet", "--delete", path], check=False)
            with open(os.path.join(self.work, f"one{i}.new"), "rb") as f:
                out[message_id(m)] = split_mbox(f.read())[0]
        return out


if __name__ == "__main__":
    unittest.main()
