#!/usr/bin/env python3
"""vantrel-batch over IMAP against its baselines, on one Dovecot on the loopback, all
measured in the same run:

  --list                 against  downloading every message (imaplib, BODY.PEEK[])
                         bytes received (goal: at least 20 times fewer) and time
  --delete --jobs 4      against  imap_stripper.py, the same steps with imaplib and email
                         (goal: at least 5 times faster), on identical copies of the mail
  bytes downloaded by --delete against the size of the messages it rewrote (goal: at most
                         1.1 times)
  peak memory of --list and --delete at a fifth of the messages and at all: flat

The mail: mailgen messages, a fifth of them with attachments, in four folders of the same
account (--jobs has a folder per connection). Not part of ctest.
Usage: bench/imap/run_bench.py [--messages 5000] [--size-per-attachment-message 1M]
       [--batch PATH] [--work DIR]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "imap"))
from dovecot_server import Client, DovecotServer, User  # noqa: E402

MAILGEN = os.path.join(ROOT, "tools", "mailgen", "mailgen.py")
STRIPPER = os.path.join(HERE, "imap_stripper.py")
FOLDERS = ["Bench1", "Bench2", "Bench3", "Bench4"]


def measured(argv, env=None):
    """Wall time and peak resident memory (bytes) of one child process (GNU time's %M: the
    rusage of a child forked from this large process would count the parent's pages)."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *argv], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if result.returncode != 0:
            raise SystemExit(f"run_bench: {' '.join(argv)} failed with status "
                             f"{result.returncode}: {result.stderr.decode()[-2000:]}")
        return elapsed, int(peak.read().split()[-1]) * 1024


def bytes_sent_to(server, user):
    """What Dovecot sent to `user`'s finished sessions so far, as its log counts it at
    each logout (the bytes of IMAP, before TLS)."""
    time.sleep(0.5)  # the log line of a session that just ended
    pattern = re.compile(r"imap\(" + re.escape(user.name) + r"\).*out=(\d+)")
    return sum(int(m.group(1)) for m in pattern.finditer(server.log()))


def generate(count, attachment_size, seed):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "gen.mbox")
        subprocess.run([sys.executable, MAILGEN, "--messages", str(count), "--plain", "0.8",
                        "--expunged", "0", "--attachments", "1:2", "--attachment-size",
                        attachment_size, "--seed", str(seed), "-o", path, "--quiet"], check=True)
        with open(path, "rb") as f:
            data = f.read()
    return [re.sub(rb"\r?\n", b"\r\n", m.rstrip(b"\r\n")) + b"\r\n"
            for m in re.split(rb"(?m)^From - [^\n]*\n", data)[1:]]


def upload(server, user, messages):
    with Client(server, user) as client:
        for folder in FOLDERS:
            client.create(folder)
        for i, m in enumerate(messages):
            client.upload(FOLDERS[i % len(FOLDERS)], m, "\\Seen" if i % 3 else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--messages", type=int, default=5000)
    parser.add_argument("--attachment-size", default="300K:700K")
    parser.add_argument("--batch", default=os.path.join(ROOT, "build", "vantrel-batch"))
    args = parser.parse_args()
    if not os.path.exists(args.batch):
        raise SystemExit(f"run_bench: build the release preset first ({args.batch})")
    work = tempfile.mkdtemp(prefix="vantrel-imap-bench-")
    users = [User("vantrel", "pw1"), User("python", "pw2"), User("small", "pw3")]
    env = dict(os.environ, VANTREL_IMAP_PASSWORD="pw1")
    with DovecotServer(users) as server:
        print(f"generating and uploading {args.messages} messages ...", flush=True)
        messages = generate(args.messages, args.attachment_size, 1)
        total = sum(len(m) for m in messages)
        upload(server, users[0], messages)
        upload(server, users[1], messages)
        upload(server, users[2], messages[: args.messages // 5])
        print(f"{len(messages)} messages, {total / 2**20:.0f} MiB, in {len(FOLDERS)} folders")

        def address(user, port, folder):
            return f"imaps://{user.name}@127.0.0.1:{port}/{folder}"

        # --list against downloading every message, bytes as the server's log counts them.
        sent = bytes_sent_to(server, users[0])
        list_time = 0.0
        for folder in FOLDERS:
            t, list_memory = measured([args.batch, "--list", "--ca-file", server.ca_file,
                                       address(users[0], server.imaps_port, folder)], env)
            list_time += t
        list_bytes = bytes_sent_to(server, users[0]) - sent
        sent += list_bytes
        import imaplib
        import ssl
        start = time.perf_counter()
        context = ssl.create_default_context(cafile=server.ca_file)
        imap = imaplib.IMAP4_SSL("127.0.0.1", server.imaps_port, ssl_context=context)
        imap.login(users[0].name, users[0].password)
        for folder in FOLDERS:
            imap.select(folder, readonly=True)
            imap.fetch("1:*", "(BODY.PEEK[])")
        imap.logout()
        download_time = time.perf_counter() - start
        download_bytes = bytes_sent_to(server, users[0]) - sent
        sent += download_bytes

        # Peak memory at a fifth of the messages.
        small_env = dict(os.environ, VANTREL_IMAP_PASSWORD="pw3")
        _, small_list_memory = measured([args.batch, "--list", "--ca-file", server.ca_file,
                                         address(users[2], server.imaps_port, "Bench1")],
                                        small_env)

        # --delete --jobs 4 against the Python stripper, on identical copies.
        delete_time, delete_memory = measured(
            [args.batch, "--delete", "--quiet", "--jobs", "4", "--ca-file", server.ca_file,
             "--backup", os.path.join(work, "backup"), address(users[0], server.imaps_port, "/")],
            env)
        delete_bytes = bytes_sent_to(server, users[0]) - sent
        rewritten = [m for m in messages if b"filename=" in m or b"name=" in m]
        rewritten_bytes = sum(len(m) for m in rewritten)
        _, small_delete_memory = measured(
            [args.batch, "--delete", "--quiet", "--jobs", "4", "--ca-file", server.ca_file,
             "--backup", os.path.join(work, "backup-small"), address(users[2], server.imaps_port, "/")],
            small_env)
        stripper_time, _ = measured([sys.executable, STRIPPER, "127.0.0.1",
                                     str(server.imaps_port), server.ca_file, users[1].name,
                                     users[1].password, os.path.join(work, "stripper.mbox"),
                                     *FOLDERS])
    shutil.rmtree(work, ignore_errors=True)

    print(f"--list: {list_bytes / 2**20:.1f} MiB received in {list_time:.2f} s; "
          f"downloading every message: {download_bytes / 2**20:.1f} MiB in {download_time:.2f} s; "
          f"{download_bytes / max(list_bytes, 1):.0f} times fewer bytes (goal 20), "
          f"{download_time / list_time:.1f} times faster")
    print(f"--delete --jobs 4: {delete_time:.2f} s; imap_stripper.py: {stripper_time:.2f} s; "
          f"{stripper_time / delete_time:.1f} times faster (goal 5)")
    print(f"--delete downloaded {delete_bytes / 2**20:.1f} MiB for {rewritten_bytes / 2**20:.1f} "
          f"MiB of messages rewritten: {delete_bytes / max(rewritten_bytes, 1):.2f} times "
          f"(goal at most 1.1)")
    print(f"peak memory --list: {small_list_memory / 2**20:.1f} MiB at a fifth, "
          f"{list_memory / 2**20:.1f} MiB at all; --delete: {small_delete_memory / 2**20:.1f} "
          f"MiB at a fifth, {delete_memory / 2**20:.1f} MiB at all")


if __name__ == "__main__":
    main()
