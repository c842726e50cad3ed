"""Reruns that do not find the journal of the run they finish, and what other runs and
clients do meanwhile, against the tests' Dovecot: each run finds on the server the new
messages earlier runs stored (their X-Vantrel-Replaces field), one run at a time works on a
folder, and flags another client changes while the run goes on are kept. Run by CTest as
imap_server_test.py is.
"""

import hashlib
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cutting_proxy import Cut, CuttingProxy  # noqa: E402
from dovecot_server import Client, User, set_uid_validity  # noqa: E402
from imap_server_test import (ALICE, APPEND, BATCH, DOWNLOAD, AfterFaultCase,  # noqa: E402
                              message_id, three_messages_with_attachments, upload_all)

BOB = User("bob", "bob-secret")
REPLACES = re.compile(rb"\AX-Vantrel-Replaces: ([^\r\n]*)\r?\n")


def index_of(data):
    """The test's name of a message (upload_all), below any fields of new messages."""
    return int(re.search(rb"(?m)^X-Test-Index: (\d+)", data).group(1))


def field_of(data):
    found = REPLACES.match(data)
    return dict(item.split("=", 1) for item in found.group(1).decode().split("; ")) if found else None


class RerunCase(AfterFaultCase):
    def run_cut(self, cut, *args, folder="INBOX", user=ALICE, mode="--delete", **kw):
        with CuttingProxy(self.server, cut) as proxy:
            first = self.batch(*[mode] if mode else [], *args,
                               self.address(folder, port=proxy.port, user=user),
                               password=user.password, **kw)
        self.assertTrue(cut.fired, "the cut was never reached")
        self.assertNotEqual(first.returncode, 0)
        return first

    def assert_done(self, result):
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def assert_all_rewritten_once(self, originals, user=ALICE):
        """Every original once, none left marked, each with attachments now rewritten."""
        with Client(self.server, user) as client:
            after = client.messages("INBOX")
        ids = sorted(index_of(m["bytes"]) for m in after)
        self.assertEqual(ids, sorted(index_of(m["bytes"]) for m in originals),
                         "a message is lost or twice")
        self.assertFalse(any("\\Deleted" in m["flags"] for m in after))
        return after


class RerunWithoutTheJournalTest(RerunCase):
    def test_a_rerun_elsewhere_after_a_cut_once_the_new_message_was_stored(self):
        # How the rerun differs from the cut run: the current folder and the day (the old
        # default backup folder was relative and dated), the folder's letter case, and the
        # machine (another state folder: no journal at all).
        home = os.path.join(self.work, "home")
        elsewhere = os.path.join(self.work, "elsewhere")
        os.makedirs(home)
        os.makedirs(elsewhere)
        day1 = {"VANTREL_BATCH_TEST_NOW": "2026-03-01 23:59"}
        day2 = {"VANTREL_BATCH_TEST_NOW": "2026-03-02 00:01"}
        cases = [
            ("another current folder", dict(cwd=elsewhere, env_more=day1), "INBOX"),
            ("another day", dict(cwd=home, env_more=day2), "INBOX"),
            ("inbox for INBOX", dict(cwd=home, env_more=day1), "inbox"),
            ("another machine", dict(cwd=home, env_more=day1,
                                     state=os.path.join(self.work, "other-state")), "INBOX"),
        ]
        for name, rerun, folder in cases:
            with self.subTest(name):
                self.fresh_server()
                upload_all(self.server, three_messages_with_attachments())
                originals = self.server_messages()
                self.run_cut(Cut(APPEND, "after", nth=3), cwd=home, env_more=day1)
                second = self.batch("--delete", self.address(folder), **rerun)
                self.assert_done(second)
                self.assert_all_rewritten_once(originals)
                # A third run finds nothing left to do.
                third = self.batch("--delete", self.address(folder), **rerun)
                self.assert_done(third)
                self.assertRegex(third.stderr, rb"INBOX +12 +0 ")

    def test_an_original_marked_before_the_cut_is_expunged_by_a_rerun_elsewhere(self):
        upload_all(self.server, three_messages_with_attachments()[:4])
        originals = self.server_messages()
        self.run_cut(Cut(rb"^\S+ UID STORE ", "after", nth=2))
        self.assertEqual(sum("\\Deleted" in m["flags"] for m in self.server_messages()), 1)
        again = self.batch("--delete", self.address(), state=os.path.join(self.work, "b"))
        self.assert_done(again)
        self.assert_all_rewritten_once(originals)
        self.assertRegex(again.stderr, rb"INBOX +\d+ +3 ")

    def test_detached_files_and_dated_parts_rerun_on_another_machine_and_day(self):
        # The new message's listing names the detached files; Thunderbird's parts carry the
        # time of the walk: the rerun walks the original again as the cut run did.
        detach = os.path.join(self.work, "files")
        for args in (["--detach", detach], ["--delete", "--placeholders", "thunderbird"]):
            with self.subTest(args[0]):
                self.fresh_server()
                upload_all(self.server, three_messages_with_attachments())
                originals = self.server_messages()
                self.run_cut(Cut(APPEND, "after", nth=3), *args, mode=None,
                             env_more={"VANTREL_BATCH_TEST_NOW": "2026-03-01 10:00"})
                second = self.batch(*args, self.address(),
                                    state=os.path.join(self.work, "other-state"),
                                    env_more={"VANTREL_BATCH_TEST_NOW": "2026-03-02 11:00"})
                self.assert_done(second)
                self.assertIn(b"the new message an earlier run stored", second.stderr)
                self.assert_all_rewritten_once(originals)

    def test_a_rerun_keeps_flags_set_meanwhile_on_the_original_and_on_its_copy(self):
        upload_all(self.server, three_messages_with_attachments()[:3], flags=[""])
        originals = self.server_messages()
        self.run_cut(Cut(APPEND, "after", nth=2))
        now = self.server_messages()
        twice = [i for i in {index_of(m["bytes"]) for m in now}
                 if sum(index_of(m["bytes"]) == i for m in now) == 2]
        self.assertEqual(len(twice), 1)
        stored = [m for m in now if index_of(m["bytes"]) == twice[0]]
        copy = [m["uid"] for m in stored if field_of(m["bytes"])]
        original = [m["uid"] for m in stored if not field_of(m["bytes"])]
        self.assertEqual((len(copy), len(original)), (1, 1))
        with Client(self.server, ALICE) as other:
            other.imap.select("INBOX")
            other.imap.uid("STORE", str(copy[0]), "+FLAGS.SILENT", "(\\Seen)")
            other.imap.uid("STORE", str(original[0]), "+FLAGS.SILENT", "(\\Flagged)")
            other.imap.unselect()
        self.assert_done(self.batch("--delete", self.address(),
                                    state=os.path.join(self.work, "other-state")))
        after = self.assert_all_rewritten_once(originals)
        self.assertEqual([m["flags"] for m in after if index_of(m["bytes"]) == twice[0]],
                         [{"\\Seen", "\\Flagged"}])

    def test_messages_without_message_id_or_date_and_a_new_uidvalidity(self):
        bare = [re.sub(rb"(?im)^(Message-ID|Date):[^\n]*\n", b"", m)
                for m in three_messages_with_attachments()]
        for new_validity in (False, True):
            with self.subTest(new_uidvalidity=new_validity):
                self.fresh_server()
                upload_all(self.server, bare)
                originals = self.server_messages()
                self.assertFalse(any(re.search(rb"(?im)^(Message-ID|Date):", m["bytes"])
                                     for m in originals))
                # Twice cut, each rerun on a machine of its own.
                for n, state in enumerate(["a", "b"]):
                    self.run_cut(Cut(APPEND, "after", nth=2 + n),
                                 state=os.path.join(self.work, state))
                    if new_validity:
                        set_uid_validity(self.server, ALICE, "INBOX", 5000 + n)
                for state in ["a", "c"]:
                    done = self.batch("--delete", self.address(),
                                      state=os.path.join(self.work, state))
                    self.assert_done(done)
                self.assert_all_rewritten_once(originals)

    def test_two_accounts_on_one_server_with_a_cut_between_them(self):
        self.fresh_server(users=[ALICE, BOB])
        messages = three_messages_with_attachments()
        upload_all(self.server, messages)
        with Client(self.server, BOB) as bob:
            for i, m in enumerate(messages):
                bob.upload("INBOX", b"X-Test-Index: %d\r\n" % i + m)
        alice_before = self.server_messages()
        with Client(self.server, BOB) as bob:
            bob_before = bob.messages("INBOX")
        self.run_cut(Cut(APPEND, "after", nth=2), "--backup", self.backup)
        self.assert_done(self.batch("--delete", "--backup", self.backup, self.address(user=BOB),
                                    password=BOB.password))
        self.assert_done(self.batch("--delete", "--backup", self.backup, self.address()))
        self.assert_all_rewritten_once(alice_before, ALICE)
        self.assert_all_rewritten_once(bob_before, BOB)
        # Each account has its own backup and journal, holding only its own originals; a
        # separator line carries the original's internal date, the journal its flags too.
        import datetime
        for user, before in ((ALICE, alice_before), (BOB, bob_before)):
            folder = os.path.join(self.backup, f"{user.name}@127.0.0.1")
            with open(os.path.join(folder, "INBOX.mbox"), "rb") as f:
                separators = re.findall(rb"(?m)^From vantrel-backup (.*)\n", f.read())
            dates = [datetime.datetime.strptime(m["date"], "%d-%b-%Y %H:%M:%S %z")
                     .astimezone(datetime.timezone.utc).strftime("%a %b %e %H:%M:%S %Y").encode()
                     for m in before]
            self.assertEqual(sorted(separators), sorted(dates))
            with open(os.path.join(folder, "INBOX.journal"), "rb") as f:
                journal = f.read()
            self.assertTrue(journal.startswith(b"vantrel-journal 1 imap-rewrite\n"))
            if user is ALICE:  # upload_all's flags
                self.assertIn(b"%5CFlagged%0A%24Label1", journal)

    def test_a_forged_or_copied_field_gets_no_original_expunged(self):
        upload_all(self.server, three_messages_with_attachments()[:3])
        originals = self.server_messages()
        # A real new message of the first original gives the field's options digest.
        with Client(self.server, ALICE) as client:
            client.create("Other")
        upload_all(self.server, three_messages_with_attachments()[:1], folder="Other")
        self.assert_done(self.batch("--delete", self.address("Other")))
        real = field_of([m for m in self.server_messages("Other")][0]["bytes"])
        self.assertIsNotNone(real)
        forged = []
        for i, o in enumerate(originals[1:]):
            field = dict(real, sha256=hashlib.sha256(o["bytes"]).hexdigest(),
                         size=str(len(o["bytes"])), folder="INBOX",
                         date=o["date"].replace(" ", "%20").replace("+", "+"))
            line = "X-Vantrel-Replaces: " + "; ".join(f"{k}={v}" for k, v in field.items())
            # One with another text, one that is the original itself under the field.
            body = (b"X-Test-Index: %d\r\nSubject: not a copy\r\n\r\nhello\r\n" % (900 + i)
                    if i == 0 else re.sub(rb"X-Test-Index: \d+", b"X-Test-Index: 901", o["bytes"]))
            forged.append(line.encode() + b"\r\n" + body)
        with Client(self.server, ALICE) as client:
            for f in forged:
                client.upload("INBOX", f)
        result = self.batch("--delete", self.address())
        self.assert_done(result)
        after = self.server_messages()
        index = index_of  # a forged message rewritten has two fields above its own
        ids = sorted(index(m["bytes"]) for m in after)
        self.assertEqual(ids, sorted([index(m["bytes"]) for m in originals] + [900, 901]))
        for m in after:
            if index(m["bytes"]) < 900:
                self.assertEqual(field_of(m["bytes"])["sha256"],
                                 hashlib.sha256(originals[index(m["bytes"])]["bytes"]).hexdigest(),
                                 "an original was expunged for a forged field")

    def test_an_administrator_logged_in_for_a_user_shares_the_users_state(self):
        admin = User("admin", "admin-secret")
        self.fresh_server(masters=[admin])
        upload_all(self.server, three_messages_with_attachments()[:4])
        originals = self.server_messages()
        as_admin = User("alice*admin", admin.password)
        self.run_cut(Cut(APPEND, "after", nth=2), user=as_admin)
        state = os.path.join(self.work, "state", "vantrel")
        self.assertEqual(os.listdir(state), ["alice@127.0.0.1"])
        journal = os.path.join(state, "alice@127.0.0.1", "INBOX.journal")
        self.assertTrue(os.path.exists(journal))
        with open(journal, "rb") as f:
            cut = f.read()
        self.assert_done(self.batch("--delete", self.address()))
        self.assert_all_rewritten_once(originals)
        with open(journal, "rb") as f:
            self.assertTrue(f.read().startswith(cut))  # the user's run went on in it

    def cut_by_an_older_version(self):
        """Two originals, the first one's new message appended as a run of an older version
        left it (no field on it): the originals, that one, its new bytes, the new message's
        UID, the folder's UIDVALIDITY and the original's Message-ID."""
        from imap_server_test import SEPARATOR, split_mbox
        upload_all(self.server, three_messages_with_attachments()[:2])
        originals = self.server_messages()
        o = originals[0]
        path = os.path.join(self.work, "one.mbox")
        with open(path, "wb") as f:
            f.write(SEPARATOR + o["bytes"])
        subprocess.run([BATCH, "--quiet", "--delete", path], check=True)
        with open(os.path.join(self.work, "one.new"), "rb") as f:
            new = split_mbox(f.read())[0]
        with Client(self.server, ALICE) as client:
            client.upload("INBOX", new, " ".join(sorted(o["flags"])), f'"{o["date"]}"')
            client.imap.select("INBOX", readonly=True)
            validity = int(client.imap.response("UIDVALIDITY")[1][0])
            client.imap.unselect()
        copy = max(m["uid"] for m in self.server_messages())
        identity = re.search(rb"(?im)^Message-ID:[ \t]*([^\r\n]*)", o["bytes"]).group(1).decode()
        return originals, o, new, copy, validity, identity

    def test_a_run_of_the_older_layout_cut_after_its_append_is_finished(self):
        # The older version: no field on the new message, the journal (first format) in a
        # dated backup folder of the current folder, by host alone.
        originals, o, new, copy, validity, identity = self.cut_by_an_older_version()
        cwd = os.path.join(self.work, "cwd")
        old = os.path.join(cwd, "Vantrel backup 2027-01-02", "127.0.0.1")
        os.makedirs(old)
        with open(os.path.join(old, "INBOX.journal"), "w") as f:
            for step, uid in (("backed-up", 0), ("appended", copy)):
                f.write(f"{validity} {step} {o['uid']} {len(o['bytes'])} {len(new)} {uid} "
                        f"Message-ID:{identity}\n")
        self.assert_done(self.batch("--delete", self.address(), cwd=cwd))
        after = self.assert_all_rewritten_once(originals)
        self.assertIn(copy, [m["uid"] for m in after])

    def test_a_journal_of_the_second_format_is_finished_and_written_anew(self):
        originals, o, new, copy, validity, identity = self.cut_by_an_older_version()
        folder = os.path.join(self.work, "state", "vantrel", "alice@127.0.0.1")
        os.makedirs(folder)
        journal = os.path.join(folder, "INBOX.journal")
        sha = hashlib.sha256(o["bytes"]).hexdigest()
        date = o["date"].replace(" ", "%20").replace("+", "%2B")
        with open(journal, "w") as f:
            f.write("vantrel-imap-journal 2\n")
            for step, uid in (("backed-up", 0), ("appended", copy)):
                f.write(f"{validity} {step} {o['uid']} {len(o['bytes'])} {len(new)} {uid} {sha} "
                        f"- {date} - Message-ID:{identity}\n")
        self.assert_done(self.batch("--delete", self.address()))
        after = self.assert_all_rewritten_once(originals)
        self.assertIn(copy, [m["uid"] for m in after])
        with open(journal, "rb") as f:
            lines = f.read().decode().splitlines()
        # The cut run's steps in the one format first, then the rerun's.
        self.assertEqual(lines[0], "vantrel-journal 1 imap-rewrite")
        self.assertTrue(lines[1].startswith(f"backed-up {validity} {o['uid']} "), lines)
        self.assertTrue(lines[2].startswith(f"appended {validity} {o['uid']} "), lines)
        self.assertIn(f" {sha} ", lines[2])
        self.assertTrue(any(line.startswith(f"done {validity} {o['uid']} ") for line in lines[3:]),
                        lines)

    def test_the_journal_keeps_gmails_labels(self):
        from gmail_endpoint import GmailEndpoint
        all_mail = self.gmail_folders(three_messages_with_attachments()[:2])
        with GmailEndpoint(self.server) as gmail:
            for m in self.server_messages(all_mail):
                gmail.labels[m["uid"]] = ["\\Inbox", "Work & Play"]
            self.assert_done(self.batch("--delete", "--backup", self.backup,
                                        self.address("[Gmail]/All Mail", port=gmail.port)))
        with open(os.path.join(self.backup, "alice@127.0.0.1", "[Gmail]", "All Mail.journal"),
                  "rb") as f:
            self.assertIn(b" %5CInbox%0AWork%20%26%20Play ", f.read())

    def fresh_server(self, users=None, masters=()):
        self.server.stop()
        from dovecot_server import DovecotServer
        self.server = DovecotServer(users or self.users, masters=masters)
        self.server.start()
        subprocess.run(["rm", "-rf", self.backup, os.path.join(self.work, "state"),
                        os.path.join(self.work, "other-state"), os.path.join(self.work, "a"),
                        os.path.join(self.work, "b"), os.path.join(self.work, "c")])


class OneRunAtATimeTest(RerunCase):
    def started_meanwhile(self, **kw):
        """A run through a proxy that, at its second download, runs a second one."""
        upload_all(self.server, three_messages_with_attachments())
        originals = self.server_messages()
        second = []

        def run_second(line):
            second.append(self.batch("--delete", self.address(), **kw))

        with CuttingProxy(self.server, Cut(DOWNLOAD, "hold", nth=2, action=run_second)) as proxy:
            first = self.batch("--delete", self.address(port=proxy.port))
        self.assert_done(first)
        self.assertEqual(second[0].returncode, 75, second[0].stderr.decode())  # retry later
        self.assertIn(b"the folder is busy", second[0].stderr)
        self.assert_all_rewritten_once(originals)
        return second[0]

    def test_a_second_run_on_this_machine_is_told_the_folder_is_busy(self):
        self.started_meanwhile()

    def test_a_second_run_on_another_machine_is_kept_out_by_the_server(self):
        self.started_meanwhile(state=os.path.join(self.work, "other-machine"))

    def test_a_second_run_on_a_machine_of_another_name_is_kept_out_by_the_server(self):
        if os.getuid() != 0 or subprocess.run(["unshare", "--uts", "true"],
                                              capture_output=True).returncode != 0:
            self.skipTest("no UTS namespace for a second host name (needs root)")
        second = self.started_meanwhile(state=os.path.join(self.work, "other-machine"),
                                        host="second-machine")
        # Not this host's run, so no process it could look for: the lock holds.
        self.assertIn(b"busy: another run works on it (process ", second.stderr)
        self.assertIn(b" on " + socket.gethostname().encode() + b", ", second.stderr)

    def test_two_runs_started_together(self):
        upload_all(self.server, three_messages_with_attachments())
        originals = self.server_messages()
        env = dict(os.environ, VANTREL_IMAP_PASSWORD=ALICE.password)
        runs = []
        for state in ("one", "two"):
            env["XDG_STATE_HOME"] = os.path.join(self.work, state)
            runs.append(subprocess.Popen(
                [BATCH, "--ca-file", self.server.ca_file, "--delete", self.address()],
                env=dict(env), stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        outcomes = [(r.wait(timeout=300), r.stderr.read()) for r in runs]
        self.assertIn(0, [code for code, _ in outcomes], outcomes)
        self.assert_all_rewritten_once(originals)
        # Nothing of the locks is left on the server.
        with Client(self.server, ALICE) as client:
            self.assertFalse([b for b in client.imap.list()[1] if b"vantrel-lock" in b])

    def test_a_lock_left_by_a_killed_run_is_stale_and_wait_waits(self):
        upload_all(self.server, three_messages_with_attachments())
        originals = self.server_messages()
        env = dict(os.environ, VANTREL_IMAP_PASSWORD=ALICE.password,
                   XDG_STATE_HOME=os.path.join(self.work, "state"))
        killed = []

        def kill_it(line):
            killed[0].send_signal(signal.SIGKILL)
            killed[0].wait()

        with CuttingProxy(self.server, Cut(APPEND, "hold", nth=2, action=kill_it)) as proxy:
            killed.append(subprocess.Popen(
                [BATCH, "--ca-file", self.server.ca_file, "--delete",
                 self.address(port=proxy.port)], env=env, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))
            killed[0].wait(timeout=300)
        self.assertEqual(killed[0].returncode, -signal.SIGKILL)
        with Client(self.server, ALICE) as client:
            self.assertTrue([b for b in client.imap.list()[1] if b"vantrel-lock" in b])
        self.assert_done(self.batch("--delete", self.address()))
        self.assert_all_rewritten_once(originals)

        # A fresh lock of another host: busy, or waited for with --wait until it goes.
        upload_all(self.server, three_messages_with_attachments()[:2])
        before = self.server_messages()
        lock = self.lock_of_another_host(time.time())
        busy = self.batch("--delete", self.address())
        self.assertEqual(busy.returncode, 75)  # retry later
        self.assertIn(b"busy: another run works on it (process 4242 on elsewhere", busy.stderr)
        self.assertEqual(self.server_messages(), before)
        threading.Timer(2, self.delete_folder, [lock]).start()
        waited = self.batch("--delete", "--wait", self.address())
        self.assert_done(waited)
        self.assertIn(b"waiting", waited.stderr)
        # One of another host left for longer than a run refreshes its lock is stale.
        self.lock_of_another_host(time.time() - 3600)
        self.assert_done(self.batch("--delete", self.address()))

    def lock_of_another_host(self, when):
        result = self.batch("--list", self.address())  # the lock's name is the run's own
        self.assert_done(result)
        name = "vantrel-lock-" + hashlib.sha256(b"alice@127.0.0.1\nINBOX").hexdigest()[:16]
        with Client(self.server, ALICE) as client:
            client.create(name)
            client.upload(name, b"X-Vantrel-Lock: host=elsewhere; pid=4242; time=%d\r\n\r\n"
                          % int(when))
        return name

    def delete_folder(self, name):
        with Client(self.server, ALICE) as client:
            client.imap.delete(name)


class OtherClientMeanwhileTest(RerunCase):
    def run_holding(self, cut):
        result = self.batch("--delete", self.address(port=self.proxy_port(cut)))
        self.assert_done(result)
        self.assertTrue(cut.fired, "the other client never came in")
        return result

    def proxy_port(self, cut):
        proxy = CuttingProxy(self.server, cut)
        self.addCleanup(proxy.close)
        return proxy.port

    def other_client_stores(self, changes):
        with Client(self.server, ALICE) as other:
            other.imap.select("INBOX")
            for uid, how, flag in changes:
                other.imap.uid("STORE", str(uid), how + "FLAGS.SILENT", f"({flag})")
            other.imap.unselect()  # CLOSE would expunge what is marked

    def test_flags_changed_on_messages_not_yet_reached_are_kept(self):
        upload_all(self.server, three_messages_with_attachments(), flags=["\\Seen"])
        originals = self.server_messages()
        uids = [m["uid"] for m in originals]
        changes = [(uids[5], "+", "\\Flagged"), (uids[6], "-", "\\Seen"),
                   (uids[7], "+", "$Later"), (uids[8], "+", "\\Deleted")]
        result = self.run_holding(Cut(DOWNLOAD, "hold", nth=2,
                                      action=lambda line: self.other_client_stores(changes)))
        self.assertIn(b"UID %d was marked deleted by another client" % uids[8], result.stderr)
        after = {message_id(m["bytes"]): m for m in self.server_messages()}
        self.assertEqual(len(after), len(originals))
        expected = {uids[5]: {"\\Seen", "\\Flagged"}, uids[6]: set(),
                    uids[7]: {"\\Seen", "$Later"}, uids[8]: {"\\Seen", "\\Deleted"}}
        for o in originals:
            now = after[message_id(o["bytes"])]
            self.assertEqual(now["flags"], expected.get(o["uid"], {"\\Seen"}), o["uid"])
            # Left to the user: the message marked deleted before its turn.
            self.assertEqual(now["bytes"] == o["bytes"], o["uid"] == uids[8], o["uid"])

    def test_deleted_set_once_the_new_message_is_stored_goes_to_it(self):
        upload_all(self.server, three_messages_with_attachments()[:3], flags=["\\Seen"])
        originals = self.server_messages()
        first = originals[0]["uid"]
        # Held: the command after the first APPEND, which looks the new message up by UID.
        self.run_holding(Cut(rb"^\S+ UID FETCH \d+ \(UID FLAGS RFC822\.SIZE\)", "hold", nth=1,
                             action=lambda line: self.other_client_stores(
                                 [(first, "+", "\\Deleted"), (first, "+", "\\Flagged")])))
        after = {message_id(m["bytes"]): m for m in self.server_messages()}
        self.assertEqual(len(after), len(originals))
        now = after[message_id(originals[0]["bytes"])]
        self.assertIsNotNone(field_of(now["bytes"]))
        self.assertEqual(now["flags"], {"\\Seen", "\\Deleted", "\\Flagged"})

    def test_a_flag_set_between_the_last_read_and_the_mark_goes_to_the_new_message(self):
        # CONDSTORE: the mark of the original is refused for a change made after its flags
        # were read for the last time, and they are read again.
        upload_all(self.server, three_messages_with_attachments()[:2], flags=["\\Seen"])
        originals = self.server_messages()
        first = originals[0]["uid"]
        self.run_holding(Cut(rb"^\S+ UID STORE \d+ \(UNCHANGEDSINCE \d+\)", "hold", nth=1,
                             action=lambda line: self.other_client_stores(
                                 [(first, "+", "\\Flagged"), (first, "-", "\\Seen")])))
        after = {message_id(m["bytes"]): m for m in self.server_messages()}
        self.assertEqual(len(after), len(originals))
        now = after[message_id(originals[0]["bytes"])]
        self.assertIsNotNone(field_of(now["bytes"]))
        self.assertEqual(now["flags"], {"\\Flagged"})


if __name__ == "__main__":
    unittest.main()
