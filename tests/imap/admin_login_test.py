"""An administrator cleans a user's mailbox on the tests' Dovecot: logged in by SASL PLAIN
with the user as the authorization identity (--admin-user), or as USER*ADMIN; the password
from a file that only the caller may read, or from a command. Run by CTest as
imap_server_test.py is.
"""

import base64
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cutting_proxy import CuttingProxy  # noqa: E402
from dovecot_server import Client, DovecotServer, User  # noqa: E402
from imap_server_test import (ALICE, ServerCase, three_messages_with_attachments,  # noqa: E402
                              upload_all)

ADMIN = User("admin", "the-admins-s3cret")
# What the user's own password would be taken from: an administrator's run never uses it.
NOT_USED = "not-the-admins"
NEEDS_A_PERSON = 76  # the exit status of a login that no rerun mends


class AdminCase(ServerCase):
    masters = [ADMIN]

    def setUp(self):
        super().setUp()
        upload_all(self.server, three_messages_with_attachments()[:4])
        self.before = self.server_messages()

    def password_file(self, text=ADMIN.password + "\n", mode=0o600, name="admin-password"):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def as_admin(self, *args, **kw):
        return self.batch("--backup", self.backup, *args, password=NOT_USED, **kw)

    def assert_unchanged(self):
        self.assertEqual(self.server_messages(), self.before)
        self.assertFalse(os.path.exists(os.path.join(self.backup, "alice@127.0.0.1")))


class AdminCleansTest(AdminCase):
    def test_by_sasl_plain_for_the_user_and_as_user_star_admin(self):
        detach = os.path.join(self.work, "files")
        cases = [
            ("PLAIN with the user as authorization identity",
             ["--delete", "--admin-user", ADMIN.name, "--admin-password-file",
              self.password_file()], ALICE, "imaps"),
            ("PLAIN after STARTTLS",
             ["--delete", "--admin-user", ADMIN.name, "--admin-password-file",
              self.password_file()], ALICE, "imap"),
            ("USER*ADMIN with the password from a command",
             ["--detach", detach, "--admin-password-command", f"echo {ADMIN.password}"],
             User("alice*admin", ""), "imaps"),
        ]
        for name, args, login, scheme in cases:
            with self.subTest(name):
                self.fresh()
                port = self.server.imap_port if scheme == "imap" else None
                result = self.as_admin(*args, self.address(user=login, port=port, scheme=scheme))
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                after = self.server_messages()
                self.assertEqual(len(after), len(self.before))
                self.assertTrue(all(m["bytes"].startswith(b"X-Vantrel-Replaces: ") for m in after))
                # The run is the user's: its state, backup and files lie under alice@HOST.
                self.assertEqual(os.listdir(os.path.join(self.work, "state", "vantrel")),
                                 ["alice@127.0.0.1"])
                self.assertEqual(os.listdir(self.backup), ["alice@127.0.0.1"])
                with open(os.path.join(self.backup, "alice@127.0.0.1", "INBOX.mbox"), "rb") as f:
                    self.assertEqual(f.read().count(b"\nX-Test-Index: "), len(self.before))
                if args[0] == "--detach":
                    self.assertEqual(os.listdir(detach), ["alice@127.0.0.1"])
                self.assertNotIn(ADMIN.password.encode(), result.stdout + result.stderr)

    def test_the_identities_on_the_wire(self):
        # RFC 4616: authorization identity (the mailbox's user), NUL, authentication
        # identity (the administrator), NUL, the administrator's password.
        with CuttingProxy(self.server) as proxy:
            result = self.as_admin("--list", "--admin-user", ADMIN.name,
                                   "--admin-password-file", self.password_file(),
                                   self.address(port=proxy.port))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        commands = [c.rstrip(b"\r\n") for c in proxy.commands]
        at = [i for i, c in enumerate(commands) if c.endswith(b" AUTHENTICATE PLAIN")]
        self.assertEqual(len(at), 1, commands)
        self.assertEqual(base64.b64decode(commands[at[0] + 1]),
                         b"alice\0admin\0" + ADMIN.password.encode())
        self.assertFalse(any(c.split(b" ")[1:2] == [b"LOGIN"] for c in commands))

    def test_on_several_connections_at_once(self):
        # Each connection logs in through the SASL library, which is set up and ended as
        # connections come and go.
        with Client(self.server, ALICE) as client:
            for folder in ("A", "B", "C"):
                client.create(folder)
        for folder in ("A", "B", "C"):
            upload_all(self.server, three_messages_with_attachments()[:2], folder=folder)
        result = self.as_admin("--delete", "--jobs", "4", "--admin-user", ADMIN.name,
                               "--admin-password-file", self.password_file(),
                               self.address("*"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        for folder in ("INBOX", "A", "B", "C"):
            self.assertRegex(result.stderr, rb"/%s +\d+ +\d+ .* done\n" % folder.encode())
            self.assertTrue(os.path.exists(
                os.path.join(self.backup, "alice@127.0.0.1", folder + ".mbox")))

    def test_one_password_for_every_line_of_an_account_list(self):
        bob = User("bob", "bobs-own")
        self.server.stop()
        self.server = DovecotServer([ALICE, bob], masters=self.masters)
        self.server.start()
        for user in (ALICE, bob):
            with Client(self.server, user) as client:
                for m in three_messages_with_attachments()[:2]:
                    client.upload("INBOX", m)
        accounts = os.path.join(self.work, "accounts")
        with open(accounts, "w") as f:
            for user in (ALICE, bob):
                f.write(self.address(user=user) + "\n")
        reports = os.path.join(self.work, "reports")
        result = self.as_admin("--delete", "--accounts", accounts, "--report-json", reports,
                               "--admin-user", ADMIN.name, "--admin-password-file",
                               self.password_file())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(sorted(os.listdir(os.path.join(self.work, "state", "vantrel"))),
                         ["alice@127.0.0.1", "bob@127.0.0.1"])
        self.assertEqual(len(os.listdir(reports)), 2)
        for user in (ALICE, bob):
            with Client(self.server, user) as client:
                after = client.messages("INBOX")
            self.assertEqual(len(after), 2)
            self.assertTrue(all(m["bytes"].startswith(b"X-Vantrel-Replaces: ") for m in after))

    def fresh(self):
        """Alice's mailbox as setUp made it, and no state, backup or files of a run."""
        subprocess.run(["rm", "-rf", self.backup, os.path.join(self.work, "state"),
                        os.path.join(self.work, "files")], check=True)
        with Client(self.server, ALICE) as client:
            client.imap.select("INBOX")
            client.imap.store("1:*", "+FLAGS.SILENT", "(\\Deleted)")
            client.imap.expunge()
            client.imap.close()
        upload_all(self.server, three_messages_with_attachments()[:4])
        self.before = self.server_messages()


class AdminRefusedTest(AdminCase):
    def refused(self, *args, status=NEEDS_A_PERSON, user=ALICE, port=None):
        result = self.as_admin("--delete", *args, self.address(user=user, port=port))
        text = result.stderr.decode()
        self.assertEqual(result.returncode, status, text)
        self.assert_unchanged()
        for secret in (ADMIN.password, "wrong-admin-password", NOT_USED):
            self.assertNotIn(secret, text)
        return text

    def test_a_wrong_password_is_a_refused_login(self):
        wrong = self.password_file("wrong-admin-password\n", name="wrong")
        text = self.refused("--admin-user", ADMIN.name, "--admin-password-file", wrong)
        self.assertIn("the login of the administrator admin for alice at 127.0.0.1 was refused",
                      text)
        text = self.refused("--admin-password-command", "echo wrong-admin-password",
                            user=User("alice*admin", ""))
        self.assertIn("the login as alice*admin at 127.0.0.1 was refused", text)

    def test_without_the_sasl_librarys_plain_mechanism(self):
        # As where libsasl2-modules is missing: the SASL library finds no mechanism at all.
        empty = os.path.join(self.work, "no-sasl-mechanisms")
        os.mkdir(empty)
        result = self.batch("--delete", "--admin-user", ADMIN.name, "--admin-password-file",
                            self.password_file(), self.address(), env_more={"SASL_PATH": empty})
        self.assertEqual(result.returncode, NEEDS_A_PERSON, result.stderr.decode())
        self.assertIn(b"the SASL library offers no PLAIN mechanism (on Debian it comes with "
                      b"libsasl2-modules)", result.stderr)
        self.assert_unchanged()

    def test_a_server_without_auth_plain(self):
        def without_plain(data):
            return data.replace(b" AUTH=PLAIN", b"")
        with CuttingProxy(self.server, replies=without_plain) as proxy:
            text = self.refused("--admin-user", ADMIN.name, "--admin-password-file",
                                self.password_file(), port=proxy.port)
        self.assertIn("the server 127.0.0.1 offers no AUTH=PLAIN, through which an "
                      "administrator logs in for a user; where it takes master-user logins, "
                      "give the address as USER*ADMIN@HOST", text)
        self.assertFalse(any(b"AUTHENTICATE" in c for c in proxy.commands))

    def test_a_login_refused_for_a_while_is_retried_later(self):
        def throttled(data):
            return data.replace(b"[AUTHENTICATIONFAILED] Authentication failed.",
                                b"[UNAVAILABLE] Too many logins, try again later")
        wrong = self.password_file("wrong-admin-password\n", name="wrong")
        with CuttingProxy(self.server, replies=throttled) as proxy:
            text = self.refused("--admin-user", ADMIN.name, "--admin-password-file", wrong,
                                port=proxy.port, status=75)
        self.assertIn('was refused: "Too many logins, try again later"', text)

    def test_a_user_the_server_does_not_have_is_refused(self):
        text = self.refused("--admin-user", ADMIN.name, "--admin-password-file",
                            self.password_file(), user=User("nobody-here", ""))
        self.assertIn("was refused", text)

    def test_a_password_file_others_may_read_or_that_is_not_the_callers(self):
        for mode in (0o644, 0o640, 0o604):
            with self.subTest(oct(mode)):
                path = self.password_file(mode=mode)
                text = self.refused("--admin-user", ADMIN.name, "--admin-password-file", path)
                self.assertIn(f"{path} may be read or changed by others (mode 0{mode:o}): make "
                              f"it yours alone with chmod 600 {path}", text)
        if os.getuid() != 0:
            self.skipTest("only root can give a file to another user")
        theirs = self.password_file(name="theirs")
        os.chown(theirs, 65534, 65534)
        text = self.refused("--admin-user", ADMIN.name, "--admin-password-file", theirs)
        self.assertIn(f"{theirs} belongs to another user (uid 65534)", text)

    def test_parts_of_the_login_that_do_not_go_together(self):
        file = self.password_file()
        cases = [
            ("admin user without its password", ["--admin-user", ADMIN.name], ALICE,
             "--admin-user needs --admin-password-file FILE or --admin-password-command CMD"),
            ("admin user with the user's password command",
             ["--admin-user", ADMIN.name, "--password-command", "echo x"], ALICE,
             "--admin-user needs"),
            ("two sources of the password",
             ["--admin-user", ADMIN.name, "--admin-password-file", file,
              "--admin-password-command", "echo x"], ALICE, "only one of"),
            ("admin user and USER*ADMIN",
             ["--admin-user", ADMIN.name, "--admin-password-file", file],
             User("alice*admin", ""), "the mailbox's user alone"),
            ("an administrator's password for a user alone",
             ["--admin-password-file", file], ALICE, "goes with --admin-user NAME"),
        ]
        for name, args, user, message in cases:
            with self.subTest(name):
                self.assertIn(message, self.refused(*args, status=1, user=user))


if __name__ == "__main__":
    unittest.main()
