#!/usr/bin/env python3
"""A server's mailboxes, one vantrel-batch job each, as an administrator runs them: 1,000
small mailboxes on one Dovecot on the loopback, cleaned with a master user's login through
GNU parallel at -j 1, 4 and 16, against the same work done by one shell loop of
vantrel-batch calls (--accounts FILE --index N, one after another), all measured in the
same run on the same mail (the mailboxes are filled anew before each). Reported: mailboxes
per minute and bytes freed per minute (from --summarise over the reports), and each as a
ratio over the loop.

Not part of ctest. Usage: bench/imap/mailboxes_bench.py [--mailboxes 1000] [--messages 3]
[--batch PATH] [--jobs 1,4,16]. Without --batch a release build is made in
build-batch-release.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "imap"))
sys.path.insert(0, os.path.join(ROOT, "bench", "batch"))
from dovecot_server import Client, DovecotServer, User  # noqa: E402
from run_bench import release_build  # noqa: E402

ADMIN = User("admin", "bench-admin-secret")


def message(box, n, attachment):
    body = (b"--b\r\nContent-Type: application/pdf; name=report%d.pdf\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" % n
            + (b"QUJDRA" * 19 + b"\r\n") * 160 + b"--b--\r\n") if attachment else b"--b--\r\n"
    return (b"From: a@example.org\r\nTo: user%d@example.org\r\nSubject: box %d message %d\r\n"
            b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
            b"--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n" % (box, box, n) + body)


def fill(server, users, messages):
    """Each mailbox emptied and given its messages again: the first of them plain text,
    the others with an attachment of 18 KiB."""
    def one(box):
        with Client(server, users[box]) as client:
            if client.imap.select("INBOX")[1][0] != b"0":
                client.imap.store("1:*", "+FLAGS.SILENT", "(\\Deleted)")
                client.imap.expunge()
            for n in range(messages):
                client.upload("INBOX", message(box, n, n > 0))
    with ThreadPoolExecutor(max_workers=16) as pool:
        list(pool.map(one, range(len(users))))


def summary(batch, reports, accounts):
    out = os.path.join(reports + "-summary.json")
    subprocess.run([batch, "--summarise", reports, "--accounts", accounts, "--report-json",
                    out], stdout=subprocess.DEVNULL, check=False)
    with open(out) as f:
        return json.load(f)


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--mailboxes", type=int, default=1000)
    p.add_argument("--messages", type=int, default=3)
    p.add_argument("--batch", help="vantrel-batch to measure (default: a release build)")
    p.add_argument("--jobs", default="1,4,16")
    args = p.parse_args()
    if shutil.which("parallel") is None:
        raise SystemExit("mailboxes_bench: GNU parallel is not installed")
    batch = args.batch or release_build()
    users = [User(f"user{b}", f"pw-{b}") for b in range(args.mailboxes)]
    work = tempfile.mkdtemp(prefix="vantrel-bench-mailboxes-")
    server = DovecotServer(users, masters=[ADMIN])
    server.start()
    try:
        accounts = os.path.join(work, "accounts")
        with open(accounts, "w") as f:
            f.write("".join(f"imaps://{u.name}@127.0.0.1:{server.imaps_port}/INBOX\n"
                            for u in users))
        password = os.path.join(work, "admin-password")
        with open(password, "w") as f:
            f.write(ADMIN.password + "\n")
        os.chmod(password, 0o600)

        def job(run):
            return [batch, "--delete", "--ca-file", server.ca_file, "--admin-user", ADMIN.name,
                    "--admin-password-file", password, "--accounts", accounts, "--report-json",
                    os.path.join(work, run, "reports"), "--backup",
                    os.path.join(work, run, "backup"), "--quiet"]

        env = dict(os.environ)
        results = []
        runs = [("loop", None)] + [(f"parallel -j {j}", int(j)) for j in args.jobs.split(",")]
        for name, jobs in runs:
            fill(server, users, args.messages)
            run = name.replace(" ", "")
            os.makedirs(os.path.join(work, run))
            env["XDG_STATE_HOME"] = os.path.join(work, run, "state")
            indexes = "\n".join(str(i) for i in range(args.mailboxes)) + "\n"
            if jobs is None:
                # What an administrator writes without a job engine.
                script = " ".join(f"'{a}'" for a in job(run)) + ' --index "$i"'
                argv = ["bash", "-c", f"while read -r i; do {script} || true; done"]
            else:
                argv = ["parallel", "--will-cite", "-j", str(jobs), *job(run), "--index", "{}"]
            start = time.perf_counter()
            subprocess.run(argv, input=indexes.encode(), env=env, stdout=subprocess.DEVNULL,
                           check=False)
            seconds = time.perf_counter() - start
            totals = summary(batch, os.path.join(work, run, "reports"), accounts)
            done = totals["outcomes"].get("done", {}).get("mailboxes", 0)
            freed = totals["totals"]["bytes_before"] - totals["totals"]["bytes_after"]
            results.append((name, seconds, done, freed))
            print(f"{name}: {seconds:.1f} s, {done} mailboxes done", file=sys.stderr)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)

    base_seconds = results[0][1]
    print(f"\n{args.mailboxes} mailboxes of {args.messages} messages on one Dovecot "
          f"(loopback, master user), {os.cpu_count()} processors")
    print(f"{'engine':<16} {'seconds':>8} {'done':>5} {'mailboxes/min':>14} "
          f"{'MiB freed/min':>14} {'vs loop':>8}")
    for name, seconds, done, freed in results:
        print(f"{name:<16} {seconds:8.1f} {done:5d} {done / seconds * 60:14.0f} "
              f"{freed / (1 << 20) / seconds * 60:14.1f} {base_seconds / seconds:7.2f}x")


if __name__ == "__main__":
    main()
