"""The accounts against the services they use, all started here on the loopback: the
system's keyring (GNOME Keyring in a private D-Bus session, so that nothing reaches the
user's own), an OAuth 2 server that checks PKCE (oauth_server.py), and Dovecot, which
takes the passwords and, through that server's introspection, the XOAUTH2 tokens.

Runs itself once more inside dbus-run-session; each program then runs in that session.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "imap"))

import dovecot_server  # noqa: E402
from oauth_server import OAuthServer  # noqa: E402

INSIDE = "VANTREL_PRIVATE_SESSION"
CLIENT_ID = "vantrel-test-client.apps.example"
CLIENT_SECRET = "desktop-client-secret"
USER, PASSWORD = "alice", "pa55 w0rd"
ATTACHED = (b"From: jo@example.org\r\nSubject: report\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
            b"Content-Type: text/plain\r\n\r\nSee the report.\r\n--b\r\n"
            b"Content-Type: application/pdf; name=report-2024.pdf\r\n"
            b"Content-Disposition: attachment; filename=report-2024.pdf\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" + b"QUJD" * 500 + b"\r\n--b--\r\n")


def missing():
    for tool in ("dbus-run-session", "gnome-keyring-daemon"):
        if shutil.which(tool) is None:
            return tool
    if not dovecot_server.available():
        return "dovecot"
    return None


class ServicesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Tokens of half an hour: a batch run renews one that serves for less than most of
        # an hour at its start.
        cls.oauth = OAuthServer(CLIENT_ID, USER, client_secret=CLIENT_SECRET,
                                lifetime=1800).__enter__()
        cls.dovecot = dovecot_server.DovecotServer(
            [dovecot_server.User(USER, PASSWORD)],
            oauth2_introspection_url=cls.oauth.url + "/introspect")
        cls.dovecot.start()
        # Folders for the dialog's tree: "Archive/2024" with two messages, one of them with
        # an attachment that a listing of that folder names.
        with dovecot_server.Client(cls.dovecot, cls.dovecot.users[0]) as client:
            client.create("Archive")
            client.create("Archive/2024")
            client.upload("Archive/2024", b"Subject: plain\r\n\r\n" + b"x" * 1000 + b"\r\n")
            client.upload("Archive/2024", ATTACHED)
        cls.env = dict(os.environ)
        cls.env.update({
            "SSL_CERT_FILE": cls.dovecot.ca_file,
            "VANTREL_TEST_OAUTH_URL": cls.oauth.url,
            "VANTREL_TEST_CLIENT_ID": CLIENT_ID,
            "VANTREL_TEST_CLIENT_SECRET": CLIENT_SECRET,
            "VANTREL_TEST_IMAP_PORT": str(cls.dovecot.imaps_port),
            "VANTREL_TEST_IMAP_USER": USER,
            "VANTREL_TEST_IMAP_PASSWORD": PASSWORD,
        })

    @classmethod
    def tearDownClass(cls):
        cls.dovecot.stop()
        cls.oauth.__exit__(None, None, None)

    def run_program(self, *args, env=None):
        done = subprocess.run(list(args), env=env or self.env, capture_output=True, text=True,
                              timeout=600)
        return done

    def test_library_with_keyring_oauth_and_dovecot(self):
        done = self.run_program(os.environ["VANTREL_ACCOUNTS_SERVICE_TEST"])
        self.assertEqual(done.returncode, 0, done.stdout[-6000:] + done.stderr[-3000:])
        self.assertNotIn("[  SKIPPED ]", done.stdout)
        self.assertNotIn(PASSWORD, done.stdout + done.stderr)

    def test_account_dialog_then_batch_with_the_account(self):
        dialog_test = os.environ.get("VANTREL_ACCOUNT_DIALOG_TEST")
        if not dialog_test:
            self.skipTest("the window is not built")
        with tempfile.TemporaryDirectory() as config:
            env = dict(self.env, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="offscreen")
            done = self.run_program(dialog_test, env=env)
            self.assertEqual(done.returncode, 0, done.stdout[-6000:] + done.stderr[-3000:])
            self.assertNotIn("[  SKIPPED ]", done.stdout)
            with open(os.path.join(config, "vantrel", "accounts.ini")) as f:
                ini = f.read()
            self.assertIn("host=127.0.0.1", ini)
            self.assertIn("folders=Archive/2024", ini)
            self.assertNotIn(PASSWORD.split()[0], ini)
            # The batch tool logs in as the account the dialog set up, from the keyring.
            batch = self.run_program(os.environ["VANTREL_BATCH_EXE"], "--list", "--account",
                                     "Dovecot", "INBOX", env=env)
            self.assertEqual(batch.returncode, 0, batch.stdout + batch.stderr)
            self.assertNotIn(PASSWORD, batch.stdout + batch.stderr)
            self.assertNotIn("report-2024.pdf", batch.stdout)
            # Without folders: those ticked in the dialog.
            batch = self.run_program(os.environ["VANTREL_BATCH_EXE"], "--list", "--account",
                                     "Dovecot", env=env)
            self.assertEqual(batch.returncode, 0, batch.stdout + batch.stderr)
            self.assertIn("report-2024.pdf", batch.stdout)
            # The sign-in account: its token renewed at the start, then the XOAUTH2 login.
            asked_before = len(self.oauth.requests)
            batch = self.run_program(os.environ["VANTREL_BATCH_EXE"], "--list", "--account",
                                     "Dovecot sign-in", env=env)
            self.assertEqual(batch.returncode, 0, batch.stdout + batch.stderr)
            grants = [q.get("grant_type") for path, q in self.oauth.requests[asked_before:]
                      if path == "/token"]
            self.assertEqual(grants, ["refresh_token"])
            refused = self.run_program(os.environ["VANTREL_BATCH_EXE"], "--list", "--account",
                                       "Nobody", env=env)
            self.assertEqual(refused.returncode, 76, refused.stderr)
            self.assertIn('no account "Nobody"', refused.stderr)


def main():
    if os.environ.get(INSIDE) != "1":
        absent = missing()
        if absent:
            print(f"SKIP: {absent} is not installed")
            return 77
        with tempfile.TemporaryDirectory() as home:
            # The keyring keeps its files below XDG_DATA_HOME: a fresh one, never the user's.
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), **{INSIDE: "1"})
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            return subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv,
                                  env=env).returncode
    keyring = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                             input=b"test-keyring", capture_output=True, timeout=30)
    if keyring.returncode != 0:
        print("gnome-keyring-daemon did not start:", keyring.stderr.decode(), file=sys.stderr)
        return 1
    program = unittest.main(exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
