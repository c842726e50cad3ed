"""The container image's root made by deploy/image/build-image.sh from Debian's packages
(debootstrap, then the built program), and the program run in it with chroot, as the image's
user: --help, then once against the tests' Dovecot on the loopback. Skipped where this is not
root, debootstrap is missing or the Debian mirror cannot be reached. Where buildah is
installed the root is made into an image from scratch, and the image's program is run once
against the tests' Dovecot too: with podman run, or, where this machine refuses to start a
container, from the image's own root (buildah mount) with chroot. Run by CTest with
VANTREL_BATCH_EXE and VANTREL_IMAGE_ROOT (where the root is made)."""

import json
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "imap"))
import dovecot_server  # noqa: E402
from accounts_server_test import message  # noqa: E402
from dovecot_server import Client, DovecotServer, User  # noqa: E402

BATCH = os.environ.get("VANTREL_BATCH_EXE", "vantrel-batch")
ROOT = os.environ.get("VANTREL_IMAGE_ROOT", "/tmp/vantrel-image-root")
ALICE = User("alice", "image-test")


class ImageRootTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.getuid() != 0:
            raise unittest.SkipTest("debootstrap and chroot need root")
        if shutil.which("debootstrap") is None:
            raise unittest.SkipTest("debootstrap is not installed")
        cls.image = None
        if shutil.which("buildah"):
            cls.image = f"localhost/vantrel-batch:test-{os.getpid()}"
        built = subprocess.run(["bash", os.path.join(SOURCE, "deploy", "image", "build-image.sh"),
                                "--program", BATCH, "--root", ROOT,
                                *(["--image", cls.image] if cls.image else ["--root-only"])],
                               capture_output=True, timeout=900)
        log = built.stderr.decode(errors="replace")
        if built.returncode != 0 and ("Failed getting release file" in log
                                      or "Couldn't download" in log):
            raise unittest.SkipTest("the Debian mirror cannot be reached:\n" + log[-500:])
        if built.returncode != 0:
            raise AssertionError("build-image.sh failed:\n" + log[-3000:])
        if cls.image:
            cls.addClassCleanup(subprocess.run, ["buildah", "rmi", cls.image],
                                capture_output=True)
        # The program built with the address sanitizer reads /proc.
        subprocess.run(["mount", "-t", "proc", "proc", os.path.join(ROOT, "proc")], check=True)
        cls.addClassCleanup(subprocess.run, ["umount", os.path.join(ROOT, "proc")])

    def in_root(self, *args, env=(), root=ROOT):
        return subprocess.run(["chroot", "--userspec=10001:10001", root, "/usr/bin/env", "-i",
                               "HOME=/state", "XDG_STATE_HOME=/state", "TZ=UTC", *env,
                               "/usr/local/bin/vantrel-batch", *args],
                              capture_output=True, timeout=300, stdin=subprocess.DEVNULL)

    def test_the_root_holds_only_debian_packages_and_the_program(self):
        listed = subprocess.run(["chroot", ROOT, "dpkg-query", "-W", "-f=${Package}\n"],
                                capture_output=True, check=True).stdout.decode().split()
        for package in ("ca-certificates", "libsasl2-modules", "libetpan20", "libssl3"):
            self.assertIn(package, listed)
        self.assertTrue(os.path.exists(os.path.join(ROOT, "etc/ssl/certs/ca-certificates.crt")))
        help_text = self.in_root("--help")
        self.assertEqual(help_text.returncode, 0, help_text.stderr.decode())
        self.assertIn(b"--accounts FILE", help_text.stdout)

    def test_one_run_against_the_tests_dovecot(self):
        self.one_run_against_the_tests_dovecot(ROOT, lambda args, env: self.in_root(*args,
                                                                                   env=env))

    def test_the_image_run_once_against_the_tests_dovecot(self):
        if not self.image:
            self.skipTest("buildah is not installed: no image was made of the root")
        listed = subprocess.run(["buildah", "images", "--format", "{{.Name}}:{{.Tag}}"],
                                capture_output=True, check=True).stdout.decode().split()
        self.assertIn(self.image, listed)
        # The image's own root, as the image holds it.
        container = subprocess.run(["buildah", "from", self.image], capture_output=True,
                                   check=True).stdout.decode().strip()
        self.addCleanup(subprocess.run, ["buildah", "rm", container], capture_output=True)
        root = subprocess.run(["buildah", "mount", container], capture_output=True,
                              check=True).stdout.decode().strip()
        self.addCleanup(subprocess.run, ["buildah", "umount", container], capture_output=True)
        config = json.loads(subprocess.run(["buildah", "inspect", "--type", "image", self.image],
                                           capture_output=True, check=True).stdout)
        self.assertEqual(config["OCIv1"]["config"]["User"], "10001")
        self.assertEqual(config["OCIv1"]["config"]["Entrypoint"],
                         ["/usr/local/bin/vantrel-batch"])

        def run(args, env):
            if shutil.which("podman"):
                started = subprocess.run(
                    ["podman", "run", "--rm", "--network", "host", "-v",
                     f"{root}/tmp/ca.pem:/tmp/ca.pem:ro", "-v", f"{root}/reports:/reports",
                     *[f"--env={e}" for e in env], self.image, *args],
                    capture_output=True, timeout=300, stdin=subprocess.DEVNULL)
                if b"OCI" not in started.stderr:
                    return started
                # This machine starts no container (its cgroups or limits refuse it).
                print("podman run refused here: " + started.stderr.decode()[-300:],
                      file=sys.stderr)
            return self.in_root(*args, env=env, root=root)

        subprocess.run(["mount", "-t", "proc", "proc", os.path.join(root, "proc")], check=True)
        self.addCleanup(subprocess.run, ["umount", os.path.join(root, "proc")])
        self.one_run_against_the_tests_dovecot(root, run)

    def one_run_against_the_tests_dovecot(self, root, run_program):
        if not dovecot_server.available():
            self.skipTest("Dovecot (dovecot-imapd) is not installed")
        with DovecotServer([ALICE]) as server:
            with Client(server, ALICE) as client:
                for n in range(3):
                    client.upload("INBOX", message(n))
            shutil.copy(server.ca_file, os.path.join(root, "tmp", "ca.pem"))
            report = os.path.join(root, "reports", "alice.json")
            if os.path.exists(report):
                os.remove(report)
            address = f"imaps://alice@127.0.0.1:{server.imaps_port}/INBOX"
            run = run_program(["--delete", "--ca-file", "/tmp/ca.pem", "--backup",
                               "/state/backup", "--report-json", "/reports/alice.json", address],
                              [f"VANTREL_IMAP_PASSWORD={ALICE.password}"])
            self.assertEqual(run.returncode, 0, run.stderr.decode())
            with Client(server, ALICE) as client:
                after = client.messages("INBOX")
        with open(report) as f:
            result = json.load(f)
        self.assertEqual((result["outcome"], result["attachments_removed"]), ("done", 3))
        self.assertEqual(len(after), 3)
        self.assertTrue(all(b"QUJDQUJD" not in m["bytes"] for m in after))

if __name__ == "__main__":
    unittest.main()
