"""Maildirs kept by mbsync and offlineimap against the tests' Dovecot on the loopback: a
folder synced down, cleaned by vantrel-batch (with --replace, or into NAME.new which is
then put in place by hand) and synced again leaves each message once on the server and
once in the Maildir, its attachment gone on both sides. The tools run with their
configuration in a temporary HOME. Run by CTest with VANTREL_BATCH_EXE.
"""

import email
import email.policy
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from email.message import EmailMessage

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dovecot_server  # noqa: E402
from dovecot_server import Client, DovecotServer, User  # noqa: E402

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
MBSYNC = shutil.which("mbsync")
OFFLINEIMAP = shutil.which("offlineimap")
ALICE = User("alice", "alice-secret")


def test_messages():
    """Four messages: three with an attachment, one without (left as it is)."""
    out = []
    for i in range(4):
        m = EmailMessage()
        m["From"] = "sender@example.org"
        m["To"] = "alice@example.org"
        m["Subject"] = f"message {i}"
        m["Message-ID"] = f"<sync-test-{i}@example.org>"
        m["Date"] = "Mon, 06 Mar 2023 10:00:00 +0100"
        m["X-Test-Index"] = str(i)
        m.set_content(f"Text of message {i}.\n")
        if i != 2:
            m.add_attachment(bytes(range(256)) * 40, maintype="application",
                             subtype="octet-stream", filename=f"data{i}.bin")
        out.append(m.as_bytes(policy=email.policy.SMTP))
    return out


def index_and_attachments(data):
    message = email.message_from_bytes(data, policy=email.policy.default)
    return message["X-Test-Index"], [p.get_filename() for p in message.iter_attachments()]


class SyncToolCase(unittest.TestCase):
    tool = None

    def setUp(self):
        if not dovecot_server.available():
            self.skipTest("dovecot is not installed")
        if shutil.which(self.tool) is None:
            self.skipTest(f"{self.tool} is not installed")
        self.server = DovecotServer([ALICE])
        self.server.start()
        self.addCleanup(self.server.stop)
        with Client(self.server, ALICE) as client:
            for i, message in enumerate(test_messages()):
                client.upload("INBOX", message, "\\Seen" if i % 2 else "")
        self.home = tempfile.mkdtemp(prefix="vantrel-sync-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.maildir = os.path.join(self.home, "Mail", "INBOX")
        os.makedirs(os.path.dirname(self.maildir))
        self.env = dict(os.environ, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_STATE_HOME=os.path.join(self.home, ".local", "state"))
        self.write_config()

    def run_tool(self, command):
        done = subprocess.run(command, env=self.env, capture_output=True, timeout=120,
                              stdin=subprocess.DEVNULL, cwd=self.home)
        self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace") +
                         done.stderr.decode(errors="replace") + self.server.log()[-3000:])
        return done

    def batch(self, *args):
        return subprocess.run([BATCH, *args], env=self.env, capture_output=True, timeout=300,
                              stdin=subprocess.DEVNULL)

    def local_messages(self, maildir=None):
        maildir = maildir or self.maildir
        out = []
        for path in sorted(glob.glob(os.path.join(maildir, "cur", "*")) +
                           glob.glob(os.path.join(maildir, "new", "*"))):
            with open(path, "rb") as f:
                out.append(index_and_attachments(f.read()))
        return sorted(out)

    def server_messages(self):
        with Client(self.server, ALICE) as client:
            # Messages flagged deleted count too: both tools expunge what they delete.
            return sorted(index_and_attachments(m["bytes"]) for m in client.messages("INBOX"))

    def assert_cleaned_once_on_both_sides(self):
        listing = ["RemovedAttachments.txt"]
        cleaned = [("0", listing), ("1", listing), ("2", []), ("3", listing)]
        self.assertEqual(self.server_messages(), cleaned)
        self.assertEqual(self.local_messages(), cleaned)

    uids_in_names = True

    def synced_down(self):
        self.sync()
        self.assertEqual(len(self.local_messages()), 4)
        names = os.listdir(os.path.join(self.maildir, "cur")) + \
            os.listdir(os.path.join(self.maildir, "new"))
        self.assertTrue(all((",U=" in name) == self.uids_in_names for name in names), names)

    def check_replace(self):
        self.synced_down()
        dry = self.batch("--delete", "--replace", "--dry-run", self.maildir)
        self.assertEqual(dry.returncode, 0, dry.stderr.decode())
        self.assertIn("after --replace its next sync would upload the changed messages",
                      dry.stderr.decode())
        done = self.batch("--delete", "--replace", "--backup",
                          os.path.join(self.home, "backup"), self.maildir)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertIn(f"kept in step with an IMAP server by {self.tool}", done.stderr.decode())
        self.assertIn("deletes the originals there", done.stderr.decode())
        self.assertNotIn("lies among the folders", done.stderr.decode())
        # Told before the run, whose summary follows.
        self.assertLess(done.stderr.decode().index("kept in step"),
                        done.stderr.decode().index("4 messages, 3 attachments"))
        self.sync()
        self.sync()  # a second sync changes nothing more
        self.assert_cleaned_once_on_both_sides()

    def check_copy_put_in_place(self):
        self.synced_down()
        dry = self.batch("--delete", "--dry-run", self.maildir)
        self.assertEqual(dry.returncode, 0, dry.stderr.decode())
        self.assertIn(f"kept in step with an IMAP server by {self.tool}", dry.stderr.decode())
        self.assertFalse(os.path.exists(self.maildir + ".new"))
        done = self.batch("--delete", "--quiet", self.maildir)  # told even so
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertIn("once it is put in place of the folder", done.stderr.decode())
        self.assertIn("until then let no sync run", done.stderr.decode())
        # Put aside outside the folders the tool syncs, as the notice asks.
        aside = os.path.join(self.home, "INBOX.old")
        os.rename(self.maildir, aside)
        os.rename(self.maildir + ".new", self.maildir)
        self.sync()
        self.sync()
        self.assert_cleaned_once_on_both_sides()
        self.assertEqual(len(self.local_messages(aside)), 4)


class MbsyncTest(SyncToolCase):
    tool = "mbsync"
    sync_state = None  # mbsync's default: ~/.mbsync/

    alt_map = False

    def write_config(self):
        state = f"SyncState {self.sync_state}\n" if self.sync_state else ""
        alt_map = "AltMap yes\n" if self.alt_map else ""
        os.makedirs(os.path.join(self.home, ".mbsync"), exist_ok=True)
        with open(os.path.join(self.home, ".mbsyncrc"), "w") as f:
            f.write(f"""\
IMAPAccount test
Host localhost
Port {self.server.imaps_port}
User {ALICE.name}
Pass {ALICE.password}
SSLType IMAPS
CertificateFile {self.server.ca_file}

IMAPStore remote
Account test

MaildirStore local
Path ~/Mail/
Inbox ~/Mail/INBOX
{alt_map}
Channel test
Far :remote:
Near :local:
Patterns INBOX
Create Near
Expunge Both
{state}""")

    def sync(self):
        self.run_tool([MBSYNC, "-q", "test"])

    def test_replace_then_sync(self):
        self.check_replace()

    def test_copy_put_in_place_then_sync(self):
        self.check_copy_put_in_place()


class MbsyncCreatingFoldersTest(MbsyncTest):
    """A channel of every folder that creates folders on the server too."""

    def write_config(self):
        super().write_config()
        path = os.path.join(self.home, ".mbsyncrc")
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace("Patterns INBOX", "Patterns *")
                    .replace("Create Near", "Create Both")
                    .replace("Inbox ~/Mail/INBOX\n", "Inbox ~/Mail/INBOX\nSubFolders Verbatim\n"))

    def test_replace_then_sync(self):
        self.check_replace()

    def test_copy_put_in_place_then_sync(self):
        self.check_copy_put_in_place()

    def test_a_backup_beside_the_folder_is_told_to_be_uploaded(self):
        self.synced_down()
        done = self.batch("--delete", "--replace", self.maildir)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertIn("but it lies among the folders the tool syncs", done.stderr.decode())
        self.sync()
        with Client(self.server, ALICE) as client:
            typ, folders = client.imap.list()
        self.assertTrue(any(b"Vantrel backup" in f for f in folders), folders)


class MbsyncStateInsideTest(MbsyncTest):
    sync_state = "*"

    def test_copy_holds_the_state_files(self):
        self.synced_down()
        self.assertTrue(os.path.exists(os.path.join(self.maildir, ".mbsyncstate")))
        done = self.batch("--delete", self.maildir)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        for name in (".mbsyncstate", ".uidvalidity"):
            with open(os.path.join(self.maildir, name), "rb") as a, \
                    open(os.path.join(self.maildir + ".new", name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        # The unchanged message keeps its name; the changed ones have new names without ,U=.
        def names(maildir):
            return sorted(sub + "/" + name for sub in ("cur", "new")
                          for name in os.listdir(os.path.join(maildir, sub)))
        original, copied = names(self.maildir), names(self.maildir + ".new")
        self.assertEqual(len(copied), 4)
        self.assertEqual(len(set(original) & set(copied)), 1, (original, copied))
        self.assertEqual(sum(",U=" in name for name in copied), 1, copied)


class MbsyncAltMapTest(MbsyncTest):
    """The UIDs in .isyncuidmap.db by the names' unique part, none in the names."""
    sync_state = "*"
    alt_map = True
    uids_in_names = False


class OfflineImapTest(SyncToolCase):
    tool = "offlineimap"

    def write_config(self):
        with open(os.path.join(self.home, ".offlineimaprc"), "w") as f:
            f.write(f"""\
[general]
accounts = test
metadata = ~/.offlineimap
ui = quiet

[Account test]
localrepository = local
remoterepository = remote

[Repository local]
type = Maildir
localfolders = ~/Mail

[Repository remote]
type = IMAP
remotehost = localhost
remoteport = {self.server.imaps_port}
ssl = yes
sslcacertfile = {self.server.ca_file}
remoteuser = {ALICE.name}
remotepass = {ALICE.password}
folderfilter = lambda folder: folder == 'INBOX'
""")

    def sync(self):
        self.run_tool([OFFLINEIMAP, "-o", "-u", "quiet"])

    def test_replace_then_sync(self):
        self.check_replace()

    def test_copy_put_in_place_then_sync(self):
        self.check_copy_put_in_place()


if __name__ == "__main__":
    unittest.main()
