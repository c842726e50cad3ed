"""vantrel-batch against a real Dovecot on the loopback: --list from the structure alone,
--delete read back with imaplib and email, cuts at every step with a rerun, and the
refusals. Run by CTest with VANTREL_BATCH_EXE, VANTREL_MAILGEN and VANTREL_CORPUS_DIR.
"""

import email
import email.policy
import glob
import hashlib
import json
import os
import re
import shutil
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


def generated_messages(seed, count=30, style="mixed", extra=()):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "gen.mbox")
        subprocess.run([sys.executable, MAILGEN, "--messages", str(count), "--style", style,
                        "--expunged", "0", "--attachment-size", "1K:40K", "--seed", str(seed),
                        "-o", path, "--quiet", *extra], check=True)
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
    masters = ()
    without_uidplus = False

    def setUp(self):
        if not dovecot_server.available():
            self.skipTest("Dovecot (dovecot-imapd) is not installed")
        self.server = DovecotServer(self.users, without_uidplus=self.without_uidplus,
                                    masters=self.masters)
        self.server.start()
        self.addCleanup(lambda: self.server.stop())  # the server of the moment
        self.work = tempfile.mkdtemp(prefix="vantrel-imap-test-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        self.backup = os.path.join(self.work, "backup")
        self.runtime = os.path.join(self.work, "runtime")
        os.mkdir(self.runtime, 0o700)

    def address(self, folder="INBOX", port=None, user=ALICE, scheme="imaps"):
        return f"{scheme}://{user.name}@127.0.0.1:{port or self.server.imaps_port}/{folder}"

    def batch(self, *args, password=ALICE.password, ca=True, timeout=300, state=None, cwd=None,
              env_more=None, host=None):
        env = dict(os.environ)
        env.pop("VANTREL_IMAP_PASSWORD", None)
        # The state folder (journals, default backups, locks) of the test's own "machine".
        env["XDG_STATE_HOME"] = state or os.path.join(self.work, "state")
        env.update(env_more or {})
        if password is not None:
            env["VANTREL_IMAP_PASSWORD"] = password
        # The scratch copies of downloaded messages go here, where a test can look.
        env["XDG_RUNTIME_DIR"] = self.runtime
        command = [BATCH, *args]
        if ca:
            command[1:1] = ["--ca-file", self.server.ca_file]
        if host:
            # Another machine: a host name of its own (a UTS namespace, which needs root).
            command = ["unshare", "--uts", "sh", "-c", f'hostname {host} && exec "$@"', "sh",
                       *command]
        return subprocess.run(command, capture_output=True, env=env, timeout=timeout,
                              stdin=subprocess.DEVNULL, cwd=cwd)

    def scratch_left(self):
        return [n for n in os.listdir(self.runtime) if n.startswith(".vantrel-message-")]

    def server_messages(self, folder="INBOX"):
        with Client(self.server, ALICE) as client:
            return client.messages(folder)

    def gmail_folders(self, messages):
        """The folders of a Gmail account, "All Mail" holding `messages`; its name as IMAP
        quotes it."""
        all_mail = '"[Gmail]/All Mail"'
        with Client(self.server, ALICE) as client:
            client.create(all_mail)
            client.create('"[Gmail]/Trash"')
        upload_all(self.server, messages, folder=all_mail)
        return all_mail

    def write_mbox(self, messages, name):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            for m in messages:
                f.write(SEPARATOR + m + b"\r\n")
        return path


def message_id(data):
    """The test's own name of a message (upload_all)."""
    return int(re.match(rb"(?:X-Vantrel-Replaces: [^\n]*\n)?X-Test-Index: (\d+)", data).group(1))


def without_replaces(data):
    """A new message without the field at its top that names its original."""
    return re.sub(rb"\AX-Vantrel-Replaces: [^\n]*\n", b"", data)


def unescape_mboxrd(message):
    return re.sub(rb"(?m)^>(>*From )", rb"\1", message)


def read_backup(path):
    """The originals in a backup mbox, read as the README tells: split at the "From "
    lines, take away the empty line that ends each message and, after a separator from
    "vantrel-backup-no-final-newline", the line end before it, and one ">" of each line
    of ">"s and "From "."""
    with open(path, "rb") as f:
        data = f.read()
    parts = re.split(rb"(?m)^(From \S+) [^\n]*\n", data)
    out = []
    for sender, text in zip(parts[1::2], parts[2::2]):
        text = text[:-1]
        if sender == b"From vantrel-backup-no-final-newline":
            text = text[:-1]
        out.append(unescape_mboxrd(text))
    return out


class FoldersTest(ServerCase):
    def test_a_folder_and_those_below_it_on_several_connections(self):
        folders = ["Projects", "Projects/Ärger & Co", "Projects/2023", "Other"]
        with Client(self.server, ALICE) as client:
            for folder in folders:
                client.create(imap_utf7(folder))
        messages = three_messages_with_attachments()
        for i, folder in enumerate(folders):
            upload_all(self.server, messages[3 * i:3 * i + 3], folder=imap_utf7(folder))
        before = {f: self.server_messages(imap_utf7(f)) for f in folders}
        result = self.batch("--delete", "--jobs", "3", "--backup", self.backup,
                            self.address("Projects/"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        table = result.stderr.decode()
        for folder in folders[:3]:
            self.assertIn(f"/{folder} ", table)
            after = self.server_messages(imap_utf7(folder))
            self.assertEqual(len(after), len(before[folder]))
            self.assertNotEqual(after, before[folder])
            self.assertTrue(os.path.exists(os.path.join(self.backup, "alice@127.0.0.1", *folder.split("/")) + ".mbox"))
        self.assertEqual(self.server_messages("Other"), before["Other"])
        listed = self.batch("--list", self.address("/")).stdout.decode().splitlines()
        self.assertTrue(listed[0].startswith("folder\tmessage\t"))
        self.assertIn(self.address("Other"), {row.split("\t")[0] for row in listed[1:]})


def imap_utf7(name):
    """Python's imaplib does not write folder names in modified UTF-7 itself."""
    out, pending = "", ""
    for ch in name + "\0":
        if ch != "\0" and not (" " <= ch <= "~"):
            pending += ch
            continue
        if pending:
            import base64
            b = base64.b64encode(pending.encode("utf-16-be")).decode().rstrip("=").replace("/", ",")
            out += "&" + b + "-"
            pending = ""
        if ch == "&":
            out += "&-"
        elif ch != "\0":
            out += ch
    return '"' + out + '"' if " " in out else out


def parts_without_a_line_count():
    """Parts that are neither text nor messages, of which the server gives no line count:
    79 kB in a mail file (each line end one byte), 80 kB by the server's octets alone."""
    lines = b"".join(b"%076d=\r\n" % i for i in range(1010))
    return (b"Subject: parts without a line count\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=b\r\n\r\n"
            b"--b\r\nContent-Type: image/gif; name=q.gif\r\n"
            b"Content-Transfer-Encoding: quoted-printable\r\n\r\n" + lines +
            b"--b\r\nContent-Type: application/x-data; name=d.dat\r\n\r\n" +
            lines.replace(b"=\r\n", b".\r\n") + b"--b--\r\n")


# Dovecot ends the inner part at "--bou", the engine does not: only the engine's walk tells.
BOUNDARIES_THAT_BEGIN_ONE_ANOTHER = (
    b'Subject: boundaries that begin one another\r\nMIME-Version: 1.0\r\n'
    b'Content-Type: multipart/mixed; boundary="bou"\r\n\r\n'
    b'--bou\r\nContent-Type: multipart/related; boundary="bound"\r\n\r\n'
    b'--bound\r\nContent-Type: text/plain\r\n\r\ninside\r\n--bou\r\n\r\n'
    b'--bound\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.4 not really\r\n'
    b'--bound--\r\n--bou--\r\n')


class ListTest(ServerCase):
    def test_list_rows_equal_those_of_the_same_messages_in_an_mbox_file(self):
        upload_all(self.server, generated_messages(3) + corpus_messages() +
                   [parts_without_a_line_count(), BOUNDARIES_THAT_BEGIN_ONE_ANOTHER])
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
            self.assertEqual(without_replaces(m["bytes"]).rstrip(b"\r\n"),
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
        backed_up = read_backup(os.path.join(self.backup, "alice@127.0.0.1", "INBOX.mbox"))
        replaced = [m["bytes"] for m in before if message_id(m["bytes"]) in
                    {message_id(a["bytes"]) for a in after if a["bytes"] != by_id_before[message_id(a["bytes"])]["bytes"]}]
        self.assertEqual(sorted(backed_up), sorted(replaced))

    def test_backup_gives_back_each_original_exactly(self):
        with_attachments = three_messages_with_attachments()[:3]
        tricky = [with_attachments[0].rstrip(b"\r\n"),  # no line end after its last line
                  with_attachments[1].replace(b"\r\n\r\n", b"\r\n\r\nFrom here\r\n>From there\r\n", 1),
                  with_attachments[2]]
        upload_all(self.server, tricky)
        before = [m["bytes"] for m in self.server_messages()]
        self.assertFalse(before[0].endswith(b"\n"))
        result = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        path = os.path.join(self.backup, "alice@127.0.0.1", "INBOX.mbox")
        self.assertEqual(read_backup(path), before)
        # Any mbox reader takes it: an empty line ends each message, and a reader that
        # does not know the marker gets the message with a line end after its last line.
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data.count(b"\nFrom "), 2)
        self.assertEqual(data.count(b"\n\nFrom "), 2)
        import mailbox
        box = mailbox.mbox(path)
        read = [unescape_mboxrd(box.get_bytes(key)) for key in box.keys()]
        self.assertEqual(read, [before[0] + b"\n"] + before[1:])

    def test_detach_saves_into_a_folder_per_account_and_mail_folder(self):
        upload_all(self.server, three_messages_with_attachments()[:4])
        before = {m["uid"]: m["bytes"] for m in self.server_messages()}
        detach = os.path.join(self.work, "files")
        result = self.batch("--detach", detach, "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        folder = os.path.join(detach, "alice@127.0.0.1", "INBOX")
        self.assertTrue(os.listdir(folder))
        # The manifest names each file's message by its UID in the folder as it was.
        with open(os.path.join(detach, "vantrel-manifest.jsonl"), encoding="utf-8") as f:
            entries = [json.loads(line) for line in f]
        self.assertEqual(sorted(e["path"] for e in entries),
                         sorted("alice@127.0.0.1/INBOX/" + name for name in os.listdir(folder)))
        for e in entries:
            self.assertEqual((e["store"], e["folder"]), ("imap", "INBOX"))
            self.assertIn(e["imap_uid"], before)
            self.assertGreater(e["imap_uidvalidity"], 0)
            self.assertIn(e["part_header"].encode(), before[e["imap_uid"]])
            with open(os.path.join(detach, e["path"]), "rb") as saved:
                self.assertEqual(hashlib.sha256(saved.read()).hexdigest(), e["sha256"])
        # The listing parts on the server say where the files went.
        self.assertIn(folder.encode(), b"".join(m["bytes"] for m in self.server_messages()))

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


def three_messages_with_attachments():
    return generated_messages(11, count=12, style="thunderbird")


def created_in(folder, run):
    """The names made in `folder` (not below it) while `run()` runs, as inotify tells them."""
    import ctypes
    import ctypes.util
    import struct
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), 0x100 | 0x80) < 0:  # CREATE, MOVED_TO
        raise unittest.SkipTest("inotify is not available")
    try:
        result = run()
        try:
            events = os.read(fd, 1 << 16)
        except BlockingIOError:
            events = b""
    finally:
        os.close(fd)
    names = []
    while events:
        _, _, _, length = struct.unpack_from("iIII", events)
        names.append(events[16:16 + length].rstrip(b"\0").decode())
        events = events[16 + length:]
    return result, names


class InMemoryTest(ServerCase):
    def test_downloaded_messages_are_walked_without_a_scratch_file(self):
        upload_all(self.server, three_messages_with_attachments())
        result, made = created_in(self.runtime, lambda: self.batch(
            "--delete", "--backup", self.backup, self.address()))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn(b"done", result.stderr)
        self.assertEqual(made, [])


class AfterFaultCase(ServerCase):
    """Checks that a folder holds every original exactly once, rewritten or not."""

    def assert_none_lost(self, originals):
        ids = {message_id(m["bytes"]) for m in self.server_messages()}
        self.assertEqual(ids, {message_id(m["bytes"]) for m in originals}, "a message is lost")

    def assert_each_once(self, originals, allow_marked=False):
        after = self.server_messages()
        live = [m for m in after if allow_marked or "\\Deleted" not in m["flags"]]
        ids = sorted(message_id(m["bytes"]) for m in live)
        self.assertEqual(ids, sorted(set(ids)), "a message is on the server twice")
        self.assertEqual(set(ids), {message_id(m["bytes"]) for m in originals}, "a message is lost")
        return after


# The steps of one message's rewrite, as the client's commands show them.
DOWNLOAD = rb"^\S+ UID FETCH \d+ \(?BODY\.PEEK\[\]\)?"
APPEND = rb"^\S+ APPEND "
STORE = rb"^\S+ UID STORE "
EXPUNGE = rb"^\S+ UID EXPUNGE "


class FaultTest(AfterFaultCase):
    def cut_and_rerun(self, cut):
        upload_all(self.server, three_messages_with_attachments())
        originals = self.server_messages()
        with CuttingProxy(self.server, cut) as proxy:
            first = self.batch("--delete", "--backup", self.backup, self.address(port=proxy.port))
        self.assertTrue(cut.fired, "the cut was never reached")
        self.assertEqual(first.returncode, 75, first.stderr.decode())
        # One line tells the cut and where the folder stood; the table follows.
        self.assertRegex(first.stderr.decode(), r"was lost .*Run again to finish it\n")
        self.assertIn(b"stopped", first.stderr)
        self.assertEqual(self.scratch_left(), [])
        self.assert_none_lost(originals)
        second = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(second.returncode, 0, second.stderr.decode())
        after = self.assert_each_once(originals)
        self.assertFalse(any("\\Deleted" in m["flags"] for m in after))
        for m in after:
            self.assertIn(b"RemovedAttachments.txt", m["bytes"]) if b"filename=" in m["bytes"] else None
        third = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(self.server_messages(), after, "a third run changed something")
        self.assertEqual(third.returncode, 0)

    def test_cut_at_each_step_then_rerun(self):
        steps = [(DOWNLOAD, "during"), (APPEND, "before"), (APPEND, "during"), (APPEND, "after"),
                 (STORE, "before"), (STORE, "after"), (EXPUNGE, "before"), (EXPUNGE, "after")]
        for command, when in steps:
            with self.subTest(command=command.decode(), when=when):
                self.tearDown_server()
                self.cut_and_rerun(Cut(command, when, nth=2))

    def tearDown_server(self):
        # Every step starts from a server of its own.
        self.server.stop()
        self.server = DovecotServer(self.users)
        self.server.start()
        subprocess.run(["rm", "-rf", self.backup])

    def test_messages_without_message_id_cut_after_append(self):
        no_ids = [re.sub(rb"(?im)^Message-ID:[^\n]*\n", b"", m)
                  for m in three_messages_with_attachments()]
        upload_all(self.server, no_ids)
        originals = self.server_messages()
        self.assertFalse(any(b"Message-ID" in m["bytes"] for m in originals))
        with CuttingProxy(self.server, Cut(APPEND, "after", nth=2)) as proxy:
            self.batch("--delete", "--backup", self.backup, self.address(port=proxy.port))
        second = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(second.returncode, 0, second.stderr.decode())
        self.assert_each_once(originals)

    def test_uid_validity_changed_between_a_cut_run_and_its_rerun(self):
        upload_all(self.server, three_messages_with_attachments())
        originals = self.server_messages()
        with CuttingProxy(self.server, Cut(STORE, "before", nth=1)) as proxy:
            self.batch("--delete", "--backup", self.backup, self.address(port=proxy.port))
        dovecot_server.set_uid_validity(self.server, ALICE, "INBOX", 4242)
        second = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(second.returncode, 0, second.stderr.decode())
        self.assert_each_once(originals)

    def test_message_expunged_by_another_client_during_the_run(self):
        upload_all(self.server, three_messages_with_attachments())
        originals = self.server_messages()
        gone = []

        def expunge_it(line):
            uid = int(re.search(rb"UID FETCH (\d+)", line).group(1))
            with Client(self.server, ALICE) as other:
                other.expunge_uid("INBOX", uid)
            gone.append(uid)

        with CuttingProxy(self.server, Cut(DOWNLOAD, "hold", nth=1, action=expunge_it)) as proxy:
            result = self.batch("--delete", "--backup", self.backup, self.address(port=proxy.port))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn(b"removed by another client", result.stderr)
        rest = [m for m in originals if m["uid"] not in gone]
        self.assert_each_once(rest)


def end_table(stderr):
    """The rows of a run's end table on standard error, by folder: its columns as texts."""
    rows = {}
    for line in stderr.decode(errors="replace").splitlines():
        cells = re.match(r"^(\S+)\s+(\d+)\s+(\d+)\s+(-?\d+)\s+(-?\d+)\s+(.+)$", line)
        if cells:
            rows[cells.group(1)] = {"messages": int(cells.group(2)),
                                    "rewritten": int(cells.group(3)),
                                    "status": cells.group(6).strip()}
    return rows


class SmallFaultsTest(ServerCase):
    """Each row a fault a careful user met once, with what the run must say and not say."""

    def test_each_fault_told_plainly(self):
        upload_all(self.server, three_messages_with_attachments()[:3])
        before = self.server_messages()
        port = self.server.imaps_port
        no_name = self.certificate_without_a_name()

        def through(cut, *args, **kw):
            with CuttingProxy(self.server, cut) as proxy:
                return self.batch(*args, self.address(port=proxy.port), **kw)

        def without_a_dns_name():
            with CuttingProxy(self.server, certificate=no_name) as proxy:
                return self.batch("--list", "--ca-file", no_name[0], ca=False,
                                  *[f"imaps://alice@localhost:{proxy.port}/INBOX"])

        rows = [
            # name, run, exit status, texts it must hold, texts it must not
            ("a password in the address",
             lambda: self.batch("--list", f"imaps://alice:{ALICE.password}@127.0.0.1:{port}/"),
             1, ["does not belong in the address", "imaps://alice@127.0.0.1"], [ALICE.password]),
            ("an empty VANTREL_IMAP_PASSWORD",
             lambda: self.batch("--list", self.address(), password=""),
             76, ["VANTREL_IMAP_PASSWORD is set but empty"], ["refused"]),
            ("a certificate without a DNS name, only its common name",
             without_a_dns_name, 76, ["does not verify for localhost"], []),
            ("imap:// to the implicit TLS port",
             # A server that does not greet may be busy: retry later (75).
             lambda: self.batch("--list", self.address(scheme="imap"), timeout=60),
             75, ["no IMAP greeting", "use imaps://"], []),
            ("imaps:// to the STARTTLS port",
             lambda: self.batch("--list", self.address(port=self.server.imap_port)),
             76, ["answered in plain text", "use imap://"], []),
            ("a cut during the login",
             lambda: through(Cut(rb"^\S+ LOGIN ", "before"), "--list"),
             75, ["was lost during the login as alice"], ["refused", "* OK"]),
            ("a cut during SELECT",
             lambda: through(Cut(rb"^\S+ SELECT ", "before"), "--delete", "--backup",
                             self.backup),
             75, ["was lost while the folder \"INBOX\" was being opened", "stopped",
                 "Run again"], ["not found", "cannot be opened"]),
            ("a cut during the scan",
             lambda: through(Cut(rb"^\S+ FETCH 1:", "during"), "--delete", "--backup",
                             self.backup),
             75, ["was lost", "before the folder's scan was cut", "stopped"], []),
            ("every folder as imaps://HOST/*",
             lambda: self.batch("--delete", "--dry-run", f"imaps://alice@127.0.0.1:{port}/*"),
             0, [f"imaps://alice@127.0.0.1:{port}/INBOX "], ["/* "]),
            ("the exit status of a stopped folder in the help", lambda: self.batch("--help"),
             0, ["4 done, but a mail file was not replaced", "or an IMAP folder was stopped"],
             []),
        ]
        for name, run, status, holds, lacks in rows:
            with self.subTest(name):
                result = run()
                text = (result.stdout + result.stderr).decode()
                self.assertEqual(result.returncode, status, text)
                for part in holds:
                    self.assertIn(part, text)
                for part in lacks:
                    self.assertNotIn(part, text)
                self.assertEqual(self.server_messages(), before)
                self.assertEqual(self.scratch_left(), [])

    def certificate_without_a_name(self):
        cert = os.path.join(self.work, "cn-only.pem")
        key = os.path.join(self.work, "cn-only.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=localhost", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        return cert, key


class ServerGoneTest(AfterFaultCase):
    def test_server_killed_mid_run(self):
        messages = three_messages_with_attachments()[:3]
        # A new message larger than the socket's buffers: the run is still writing it when
        # the server ends, and its next write fails (EPIPE, SIGPIPE unless ignored).
        head, body = messages[1].split(b"\r\n\r\n", 1)
        text = b"".join(b"line %070d\r\n" % i for i in range(110000))
        messages[1] = head + b"\r\n\r\n" + body.replace(b"\r\n\r\n", b"\r\n\r\n" + text, 1)
        upload_all(self.server, messages)
        originals = self.server_messages()
        # The server ends as the second new message begins to reach it.
        killed = Cut(rb"^X-Test-Index: 1\r$", "gone", action=lambda line: self.server.kill())
        with CuttingProxy(self.server, killed) as proxy:
            result = self.batch("--delete", "--backup", self.backup, self.address(port=proxy.port))
        self.assertTrue(killed.fired)
        stderr = result.stderr.decode()
        self.assertEqual(result.returncode, 75, stderr)  # retry later, not killed by SIGPIPE (-13)
        self.assertRegex(stderr, r"was lost .*1 of \d+ messages rewritten, the "
                                 r"new copy of message UID \d+ may have been stored; .*Run again")
        self.assertEqual(end_table(result.stderr)[self.address(port=proxy.port)]["status"],
                         "stopped", stderr)
        self.assertEqual(self.scratch_left(), [])
        self.server.restart_keeping_mail()
        rerun = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertEqual(rerun.returncode, 0, rerun.stderr.decode())
        self.assert_each_once(originals)


class QuotaTest(AfterFaultCase):
    users = [ALICE]

    def over_quota(self):
        upload_all(self.server, three_messages_with_attachments()[:6])
        originals = self.server_messages()
        used = sum(len(m["bytes"]) for m in originals)
        self.server.stop(keep=True)
        # A mailbox already over its quota (an administrator lowered it): every APPEND fails.
        self.server.users = [User(ALICE.name, ALICE.password, quota=f"{used - 4096}B")]
        self.server.restart_keeping_mail()
        return originals

    def test_the_first_refusal_ends_the_folder(self):
        originals = self.over_quota()
        # Dovecot's own reply ("NO [OVERQUOTA] Quota exceeded ..."), the response code with
        # other words, and the words without the code.
        replies = {
            "as Dovecot says it": None,
            "the code alone": lambda data: re.sub(rb"(NO \[OVERQUOTA\]) [^\r\n]*",
                                                  rb"\1 Mailbox is full", data),
            "the words alone": lambda data: re.sub(rb"NO \[OVERQUOTA\] ", rb"NO ", data),
        }
        for name, rewrite in replies.items():
            with self.subTest(name):
                shutil.rmtree(self.backup, ignore_errors=True)
                with CuttingProxy(self.server, replies=rewrite) as proxy:
                    result = self.batch("--delete", "--backup", self.backup,
                                        self.address(port=proxy.port))
                stderr = result.stderr.decode()
                self.assertEqual(result.returncode, 76, stderr)
                self.assertEqual(len(re.findall(r"(?m)^vantrel-batch: .*quota", stderr)), 1,
                                 stderr)
                self.assertNotIn("APPEND failed", stderr)
                commands = [c for c in proxy.commands if re.match(DOWNLOAD, c)
                            or re.match(APPEND, c) and b"vantrel-lock" not in c]
                self.assertEqual(len(commands), 2, commands)  # one download, one APPEND
                self.assertEqual(end_table(result.stderr)[self.address(port=proxy.port)]
                                 ["status"], "quota full")
                self.assertEqual(self.server_messages(), originals)


class WithoutUidplusTest(AfterFaultCase):
    without_uidplus = True

    def test_originals_stay_marked_until_expunge_is_asked_for(self):
        upload_all(self.server, three_messages_with_attachments()[:6])
        originals = self.server_messages()
        first = self.batch("--delete", "--backup", self.backup, self.address())
        self.assertIn(b"UIDPLUS", first.stderr)
        marked = [m for m in self.server_messages() if "\\Deleted" in m["flags"]]
        self.assertTrue(marked)
        self.assert_each_once(originals)
        # A message the user marked: --expunge would take it too, so it expunges nothing.
        with Client(self.server, ALICE) as other:
            other.upload("INBOX", b"X-Test-Index: 999\r\nSubject: mine\r\n\r\nmine\r\n", "\\Deleted")
        refused = self.batch("--delete", "--expunge", "--backup", self.backup, self.address())
        self.assertIn(b"other messages", refused.stderr)
        # The first run rewrote them all: a rerun counts none again.
        self.assertEqual(end_table(first.stderr)[self.address()]["rewritten"], len(marked))
        self.assertEqual(end_table(refused.stderr)[self.address()]["rewritten"], 0)
        self.assertEqual(len(self.server_messages()), len(originals) + len(marked) + 1)
        with Client(self.server, ALICE) as other:
            mine = [m for m in other.messages("INBOX") if message_id(m["bytes"]) == 999][0]
            other.expunge_uid("INBOX", mine["uid"])
        done = self.batch("--delete", "--expunge", "--backup", self.backup, self.address())
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(end_table(done.stderr)[self.address()]["rewritten"], 0)
        self.assertEqual(len(self.server_messages()), len(originals))
        self.assert_each_once(originals)


class ScriptedGmailEndpointTest(ServerCase):
    """Gmail's steps against gmail_endpoint.py, a script that answers as Google documents
    its extension; not Gmail itself, which cannot be reached from here."""

    def test_labels_carried_over_and_the_original_deleted_through_the_trash(self):
        from gmail_endpoint import GmailEndpoint
        all_mail = self.gmail_folders(three_messages_with_attachments()[:4])
        before = self.server_messages(all_mail)
        with GmailEndpoint(self.server) as gmail:
            for m in before:
                gmail.labels[m["uid"]] = ["\\Inbox", "Work & Play", f"label {m['uid']}"]
            result = self.batch("--delete", "--backup", self.backup,
                                self.address("[Gmail]/All Mail", port=gmail.port))
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            after = self.server_messages(all_mail)
            self.assertEqual(len(after), len(before))
            self.assertEqual(self.server_messages("[Gmail]/Trash"), [])
            old_by_id = {message_id(m["bytes"]): m for m in before}
            for m in after:
                old = old_by_id[message_id(m["bytes"])]
                if m["bytes"] == old["bytes"]:
                    continue
                self.assertEqual(gmail.labels[m["uid"]], gmail.labels[old["uid"]])
            moved = [c for c in gmail.commands if re.match(rb"\S+ UID MOVE \d+ .*Trash", c)]
            self.assertTrue(moved)
            self.assertFalse(any(re.match(rb"\S+ EXPUNGE", c) for c in gmail.commands))

            # Another folder is a label of "All Mail": rewriting it would free nothing.
            upload_all(self.server, three_messages_with_attachments()[:2])
            inbox = self.server_messages()
            label = self.batch("--delete", "--backup", self.backup,
                               self.address("INBOX", port=gmail.port))
            self.assertIn(b"[Gmail]/All Mail", label.stderr)
            self.assertEqual(self.server_messages(), inbox)


class ScriptedOauthTest(ServerCase):
    def test_bearer_token_from_a_command_and_never_in_the_output(self):
        from gmail_endpoint import GmailEndpoint
        upload_all(self.server, three_messages_with_attachments()[:2])
        token = "ya29.test-token-123"
        with GmailEndpoint(self.server, token=token, user=ALICE) as gmail:
            good = self.batch("--list", "--oauth2-token-command", f"echo {token}",
                              self.address(port=gmail.port), password=None)
            bad = self.batch("--list", "--oauth2-token-command", "echo expired",
                             self.address(port=gmail.port), password=None)
        self.assertEqual(good.returncode, 0, good.stderr.decode())
        self.assertIn(b"base64", good.stdout)
        self.assertEqual(bad.returncode, 76)  # needs a person
        self.assertIn(b"refused", bad.stderr)
        for result in (good, bad):
            self.assertNotIn(token.encode(), result.stdout + result.stderr)


def without_altered_dates(data):
    """Thunderbird's parts carry the time of the run that wrote them."""
    return re.sub(rb'(X-Mozilla-Altered: [^;]*; date=)"[^"]*"', rb'\1""', data)


class UserRequestsTest(ServerCase):
    def test_dry_run_changes_nothing_and_tells_what_the_run_frees(self):
        upload_all(self.server, generated_messages(21, count=12))
        before = self.server_messages()
        args = ["--delete", "--larger-than", "5", "--backup", self.backup, self.address()]
        dry = self.batch("--dry-run", *args)
        self.assertEqual(dry.returncode, 0, dry.stderr.decode())
        self.assertEqual(self.server_messages(), before)  # UIDs, flags, dates and bytes
        self.assertFalse(os.path.exists(self.backup))
        out = dry.stdout.decode()
        self.assertTrue(out.startswith("Dry run: nothing was written.\n"), out)
        self.assertIn("The largest attachments it would remove:", out)
        row = re.search(r"(?m)^\S*INBOX\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(-?\d+)$", out)
        self.assertIsNotNone(row, out)
        messages, removed, bytes_before, bytes_after, freed = map(int, row.groups())

        real = self.batch(*args)
        self.assertEqual(real.returncode, 0, real.stderr.decode())
        after = self.server_messages()
        self.assertEqual(messages, len(before))
        self.assertGreater(removed, 0)
        self.assertEqual(bytes_before, sum(len(m["bytes"]) for m in before))
        self.assertEqual(bytes_after, sum(len(m["bytes"]) for m in after))
        self.assertEqual(freed, bytes_before - bytes_after)

    def test_sender_filter_and_thunderbird_parts_as_for_a_mail_file(self):
        anna = generated_messages(22, count=6, extra=["--senders", "Anna <anna@example.org>"])
        bob = generated_messages(23, count=6, extra=["--senders", "Bob <bob@example.net>"])
        upload_all(self.server, anna + bob)
        before = self.server_messages()
        options = ["--delete", "--from", "ANNA@", "--placeholders", "thunderbird"]

        listed = self.batch("--list", "--from", "anna@", self.address())
        self.assertEqual(listed.returncode, 0, listed.stderr.decode())
        rows = listed.stdout.decode().splitlines()[1:]
        self.assertTrue(rows)
        self.assertTrue(all("anna@example.org" in r.split("\t")[2] for r in rows), rows)

        result = self.batch(*options, "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        after = {message_id(m["bytes"]): m for m in self.server_messages()}
        self.assertEqual(len(after), len(before))
        changed = 0
        for i, m in enumerate(before):
            path = os.path.join(self.work, f"one{i}.mbox")
            with open(path, "wb") as f:
                f.write(SEPARATOR + m["bytes"])
            subprocess.run([BATCH, "--quiet", *options, path], check=False)
            new_path = os.path.join(self.work, f"one{i}.new")
            with open(new_path if os.path.exists(new_path) else path, "rb") as f:
                expected = split_mbox(f.read())[0]
            now = after[message_id(m["bytes"])]
            self.assertEqual(now["flags"], m["flags"])
            self.assertEqual(without_altered_dates(without_replaces(now["bytes"])).rstrip(b"\r\n"),
                             without_altered_dates(expected).rstrip(b"\r\n"))
            if now["bytes"] != m["bytes"]:
                changed += 1
                self.assertIn(b"anna@example.org", m["bytes"])
                self.assertIn(b"text/x-moz-deleted", now["bytes"])
        self.assertGreater(changed, 0)

    def rerun_over_thunderbird_parts(self, mode):
        """The parts the first run left are no attachments: a second run finds nothing to
        remove, and every message keeps its UID and bytes."""
        upload_all(self.server, generated_messages(24, count=8))
        args = [*mode, "--placeholders", "thunderbird", self.address()]
        first = self.batch(*args)
        self.assertEqual(first.returncode, 0, first.stderr.decode())
        once = self.server_messages()
        self.assertTrue(any(b"X-Mozilla-Altered: Attachment" in m["bytes"] for m in once))
        again = self.batch(*args)
        self.assertEqual(again.returncode, 0, again.stderr.decode())
        self.assertRegex(again.stderr, rb"INBOX +8 +0 ")
        self.assertEqual(self.server_messages(), once)

    def test_a_second_run_over_thunderbirds_deleted_parts_stores_no_message(self):
        self.rerun_over_thunderbird_parts(["--delete"])

    def test_a_second_run_over_thunderbirds_detached_parts_stores_no_message(self):
        self.rerun_over_thunderbird_parts(["--detach", os.path.join(self.work, "files")])


class RefusalTest(ServerCase):
    def setUp(self):
        super().setUp()
        upload_all(self.server, three_messages_with_attachments()[:3])
        self.before = self.server_messages()

    def refused(self, *args, **kw):
        result = self.batch("--delete", "--backup", self.backup, *args, **kw)
        self.assertEqual(result.returncode, 76, result.stderr.decode())
        self.assertEqual(self.server_messages(), self.before)
        self.assertFalse(os.path.exists(os.path.join(self.backup, "alice@127.0.0.1", "INBOX.mbox")))
        return result.stderr.decode()

    def test_wrong_password(self):
        text = self.refused(self.address(), password="not-it")
        self.assertIn("login as alice", text)
        self.assertNotIn("not-it", text)

    def test_certificate_that_does_not_verify(self):
        self.assertIn("does not verify", self.refused(self.address(), ca=False))

    def test_certificate_for_another_name(self):
        cert = os.path.join(self.work, "other.pem")
        key = os.path.join(self.work, "other.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=mail.example.org", "-addext",
                        "subjectAltName=DNS:mail.example.org", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        with CuttingProxy(self.server, certificate=(cert, key)) as proxy:
            text = self.refused("--ca-file", cert, self.address(port=proxy.port), ca=False)
        self.assertIn("does not verify for 127.0.0.1", text)

    def test_unknown_folder(self):
        self.assertIn('"Nowhere" cannot be opened', self.refused(self.address("Nowhere")))

    def test_no_starttls_means_no_login_in_plain_text(self):
        # A plain endpoint in front of Dovecot that takes STARTTLS out of the capabilities,
        # as a downgrading attacker would, and records what the client sends.
        import socket
        import threading
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        heard = []

        def serve():
            client, _ = listener.accept()
            upstream = socket.create_connection((self.server.host, self.server.imap_port))

            def back():
                while data := upstream.recv(65536):
                    client.sendall(data.replace(b" STARTTLS", b""))
            threading.Thread(target=back, daemon=True).start()
            while data := client.recv(65536):
                heard.append(data)
                upstream.sendall(data)
            upstream.close()

        threading.Thread(target=serve, daemon=True).start()
        text = self.refused(self.address(scheme="imap", port=listener.getsockname()[1]))
        listener.close()
        self.assertIn("offers no STARTTLS", text)
        self.assertNotIn(ALICE.password.encode(), b"".join(heard))
        self.assertFalse(any(b"LOGIN" in h or b"AUTHENTICATE" in h for h in heard))

    def test_password_from_a_command_and_never_in_the_output(self):
        command = f"printf '%s\\n' {ALICE.password}"
        result = self.batch("--list", "--password-command", command, self.address(), password=None)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertNotIn(ALICE.password.encode(), result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
