"""vantrel-batch over IMAP on Outlook mail: the scan reads each winmail.dat on its own, so
that --list shows the files it holds and --ext finds them, as for a mail file. Run by CTest
with VANTREL_BATCH_EXE; the winmail.dat files are the fixtures of tests/tnef/fixtures/.
"""

import base64
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from imap_server_test import (BATCH, SEPARATOR, ServerCase, message_id,  # noqa: E402
                              split_mbox, upload_all, without_replaces)

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tnef", "fixtures")


def with_winmail_dat(fixture):
    with open(os.path.join(FIXTURES, fixture), "rb") as f:
        encoded = base64.encodebytes(f.read()).replace(b"\n", b"\r\n")
    return (b"Subject: " + fixture.encode() + b"\r\n"
            b"MIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=\"B\"\r\n"
            b"\r\n"
            b"--B\r\n"
            b"Content-Type: text/plain\r\n"
            b"\r\n"
            b"stub\r\n"
            b"--B\r\n"
            b"Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n"
            b"\r\n" + encoded + b"--B--\r\n")


# Files inside; refused by libytnef; a calendar item and one without a file, passed through.
FIXTURE_NAMES = ["two-files.tnef", "missing-filenames.tnef", "long-filename.tnef",
                 "data-before-name.tnef", "triples.tnef", "body.tnef"]


class WinmailDatTest(ServerCase):
    def setUp(self):
        super().setUp()
        upload_all(self.server, [with_winmail_dat(name) for name in FIXTURE_NAMES])
        self.before = self.server_messages()
        self.mbox = self.write_mbox([m["bytes"] for m in self.before], "same.mbox")

    def test_list_shows_the_files_inside_as_for_a_mail_file(self):
        for options in ([], ["--ext", "doc"], ["--larger-than", "40"]):
            over_imap = self.batch("--list", *options, self.address())
            from_file = self.batch("--list", *options, self.mbox)
            self.assertEqual(over_imap.returncode, 0, over_imap.stderr.decode())
            self.assertEqual(over_imap.stdout.decode().splitlines(),
                             from_file.stdout.decode().splitlines(), options)
        listed = self.batch("--list", "--ext", "doc", self.address()).stdout.decode()
        self.assertIn("\tTechlibDEC99.doc\t46\t34\tbase64\t0", listed)

    def test_ext_doc_takes_the_docs_out_of_the_winmail_dat_on_the_server(self):
        result = self.batch("--delete", "--ext", "doc", "--backup", self.backup, self.address())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        after = {message_id(m["bytes"]): m for m in self.server_messages()}
        changed = 0
        for i, m in enumerate(self.before):
            path = os.path.join(self.work, f"one{i}.mbox")
            with open(path, "wb") as f:
                f.write(SEPARATOR + m["bytes"])
            subprocess.run([BATCH, "--quiet", "--delete", "--ext", "doc", path], check=True)
            with open(os.path.join(self.work, f"one{i}.new"), "rb") as f:
                expected = split_mbox(f.read())[0]
            now = after[message_id(m["bytes"])]["bytes"]
            self.assertEqual(without_replaces(now).rstrip(b"\r\n"), expected.rstrip(b"\r\n"))
            if now != m["bytes"]:
                changed += 1
                self.assertIn(b'Attachment "TechlibNOV99.doc" was deleted', now)
                self.assertIn(b'filename="generpts.src"', now)
        self.assertEqual(changed, 1)


if __name__ == "__main__":
    unittest.main()
