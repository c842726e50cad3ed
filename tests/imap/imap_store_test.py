"""The IMAP folder as a store (imap_store_test.cpp) against the tests' Dovecot: this script
starts the server, puts the messages there and runs the store's test program on them. Run
by CTest with VANTREL_IMAP_STORE_TESTS.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dovecot_server import Client  # noqa: E402
from imap_server_test import ALICE, ServerCase  # noqa: E402

PROGRAM = os.environ.get("VANTREL_IMAP_STORE_TESTS", "")

PLAIN = (b"From: a@example.org\r\nSubject: plain\r\nMessage-ID: <plain@example.org>\r\n"
         b"\r\nNo attachment here.\r\n")
WITH_PDF = (b"From: a@example.org\r\nSubject: report\r\nMessage-ID: <pdf@example.org>\r\n"
            b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
            b"--B\r\nContent-Type: text/plain\r\n\r\nSee the report.\r\n"
            b"--B\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
            b"Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" + b"JVBERi0xLjQK" * 40 + b"\r\n--B--\r\n")
CLEANED = (b"From: a@example.org\r\nSubject: report\r\nMessage-ID: <pdf@example.org>\r\n"
           b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
           b"--B\r\nContent-Type: text/plain\r\n\r\nSee the report.\r\n--B--\r\n")


class ImapStoreTest(ServerCase):
    def test_the_store_program_over_the_server(self):
        if not PROGRAM:
            self.skipTest("VANTREL_IMAP_STORE_TESTS is not set")
        with Client(self.server, ALICE) as client:
            client.upload("INBOX", PLAIN, "", '"09-Mar-2023 10:00:00 +0100"')
            client.upload("INBOX", WITH_PDF, "\\Seen", '"10-Mar-2023 10:00:00 +0100"')
        env = dict(os.environ)
        env.update({
            "VANTREL_TEST_IMAP_ADDRESS": self.address(),
            "VANTREL_IMAP_PASSWORD": ALICE.password,
            "SSL_CERT_FILE": self.server.ca_file,
            "XDG_STATE_HOME": os.path.join(self.work, "state"),
            "XDG_RUNTIME_DIR": self.runtime,
        })
        for name, data in (("PLAIN", PLAIN), ("WITH_PDF", WITH_PDF), ("CLEANED", CLEANED)):
            path = os.path.join(self.work, name.lower() + ".eml")
            with open(path, "wb") as f:
                f.write(data)
            env["VANTREL_TEST_" + name] = path
        result = subprocess.run([PROGRAM], capture_output=True, env=env, timeout=300,
                                stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        self.assertNotIn(b"SKIPPED", result.stdout)
        self.assertEqual(self.scratch_left(), [])


if __name__ == "__main__":
    unittest.main()
