#!/usr/bin/env python3
"""vantrel-batch against a build of an earlier commit (the baseline), both measured in the
same run, turn about, as ratios of this build's time to the baseline's (target: each at most
1.05):

  a mail file   --delete into NAME.new, and --keep (mailgen, 70 % of its bytes attachments)
  a Maildir     --delete into NAME.new, and --delete --replace on fresh copies
  IMAP          --delete of a folder on a loopback Dovecot (tests/imap/dovecot_server.py)
                whose messages all have attachments, so that each one is downloaded and
                walked, on identical copies in two accounts; --jobs 1. And --delete
                --dry-run, where the walk is a larger share of each message's time

Each output is compared between the two builds (the new mail file, the Maildir copy, the
folder on the server), and the scratch files the IMAP walks make are counted (under strace,
where it runs): the baseline writes one per message.

Not part of ctest. Usage: bench/batch/baseline_bench.py --baseline PATH [--batch PATH]
[--size 256M] [--messages 4000] [--imap-messages 500] [--repeat 5] [--work DIR]
[--runs mail,maildir,imap]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

from run_bench import MAILGEN, ROOT, generate, run_measured
from maildir_bench import make_maildir

sys.path.insert(0, os.path.join(ROOT, "tests", "imap"))
from dovecot_server import Client, DovecotServer, User  # noqa: E402


def turn_about(repeat, builds, run_one):
    """The best time of each build over `repeat` rounds, the builds taking turns."""
    best = {name: float("inf") for name in builds}
    for round_number in range(repeat):
        order = list(builds) if round_number % 2 == 0 else list(reversed(builds))
        for name in order:
            best[name] = min(best[name], run_one(name, builds[name]))
    return best


def tree_bytes(folder):
    """Every file below `folder` by its path relative to it (Maildir names without their
    unique part, which each run makes anew), with its bytes."""
    out = {}
    for d, _, names in os.walk(folder):
        for n in names:
            rel = os.path.relpath(os.path.join(d, n), folder)
            with open(os.path.join(d, n), "rb") as f:
                out.setdefault(os.path.dirname(rel), []).append(f.read())
    return {k: sorted(v) for k, v in out.items()}


def imap_messages(folder_of_messages):
    return sorted(re.sub(rb"^X-Vantrel-Replaces:[^\n]*\n", b"", m["bytes"])
                  for m in folder_of_messages)


def imap_fill(server, user, messages):
    """The account's INBOX holding `messages` alone."""
    with Client(server, user) as client:
        typ, count = client.imap.select("INBOX")
        if typ == "OK" and int(count[0]) > 0:
            client.imap.store("1:*", "+FLAGS", "\\Deleted")
            client.imap.expunge()
        client.imap.unselect()
        for m in messages:
            client.upload("INBOX", m)


def generate_imap_messages(count, seed):
    path = os.path.join("/tmp", f"vantrel-baseline-imap-{os.getpid()}.mbox")
    subprocess.run([sys.executable, MAILGEN, "--messages", str(count), "--plain", "0",
                    "--expunged", "0", "--attachments", "1:2", "--attachment-size", "20K:200K",
                    "--seed", str(seed), "-o", path, "--quiet"], check=True)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return [re.sub(rb"\r?\n", b"\r\n", m.rstrip(b"\r\n")) + b"\r\n"
            for m in re.split(rb"(?m)^From - [^\n]*\n", data)[1:]]


def scratch_files(batch, argv, env, log):
    """The files the run creates below its scratch folders, counted by strace; None where
    strace cannot trace."""
    result = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat,mkdir", "-o", log,
                             batch, *argv], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    if result.returncode != 0 or not os.path.exists(log):
        return None
    with open(log) as f:
        text = f.read()
    scratch = r'"(?:message|[^"]*/\.vantrel-message-[^"]*)"'
    return len(re.findall(r"openat\([^,]*, " + scratch + r", [^)]*O_CREAT", text)) + \
        len(re.findall(r"mkdir\(" + scratch, text))


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--baseline", required=True, help="the baseline's vantrel-batch")
    p.add_argument("--batch", default=os.path.join(ROOT, "build", "vantrel-batch"))
    p.add_argument("--size", default="256M")
    p.add_argument("--messages", type=int, default=4000)
    p.add_argument("--imap-messages", type=int, default=500)
    p.add_argument("--runs", default="mail,maildir,imap")
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--work", default="/dev/shm/vantrel-bench-baseline")
    args = p.parse_args()
    builds = {"baseline": os.path.abspath(args.baseline), "this": os.path.abspath(args.batch)}
    for path in builds.values():
        if not os.path.exists(path):
            raise SystemExit(f"baseline_bench: no {path}")
    os.makedirs(args.work, exist_ok=True)
    runs = args.runs.split(",")
    ratios = []

    # A mail file.
    mail = os.path.join(args.work, "mail.mbox")
    if "mail" in runs:
        generate(mail, args.size)
    for mode in ("--delete", "--keep") if "mail" in runs else ():
        outputs = {}

        def run_file(name, batch):
            out = os.path.join(args.work, f"{name}.mbox")
            if not os.path.exists(out):
                os.link(mail, out)
            new = os.path.join(args.work, f"{name}.new")
            if os.path.exists(new):
                os.remove(new)
            t, _ = run_measured([batch, "--quiet", mode, out])
            outputs[name] = new
            return t

        best = turn_about(args.repeat, builds, run_file)
        with open(outputs["this"], "rb") as a, open(outputs["baseline"], "rb") as b:
            same = a.read() == b.read()
        ratios.append((f"mail file {mode}", best, same))
        for name in builds:
            os.remove(os.path.join(args.work, f"{name}.mbox"))

    # A Maildir.
    maildir = os.path.join(args.work, "Maildir")
    if "maildir" in runs:
        make_maildir(maildir, args.messages, 3)
    for replace in (False, True) if "maildir" in runs else ():
        copies = {}

        def run_maildir(name, batch):
            folder = os.path.join(args.work, f"{name}-Maildir")
            for leftover in (folder, folder + ".new", os.path.join(args.work, f"{name}-kept")):
                shutil.rmtree(leftover, ignore_errors=True)
            # Replaced in place, the messages must be files of their own; else links do.
            shutil.copytree(maildir, folder, copy_function=shutil.copy2 if replace else os.link)
            argv = [batch, "--quiet", "--delete"]
            if replace:
                argv += ["--replace", "--backup", os.path.join(args.work, f"{name}-kept")]
            t, _ = run_measured(argv + [folder])
            copies[name] = folder if replace else folder + ".new"
            return t

        best = turn_about(args.repeat, builds, run_maildir)
        same = tree_bytes(copies["this"]) == tree_bytes(copies["baseline"])
        ratios.append((f"Maildir --delete{' --replace' if replace else ''}", best, same))

    # IMAP: each message downloaded and walked.
    if "imap" not in runs:
        return report(ratios, None)
    # Names of one length: the dry run's report aligns its columns to them.
    users = {"baseline": User("user1", "pw1"), "this": User("user2", "pw2")}
    messages = generate_imap_messages(args.imap_messages, 5)
    scratch = {}
    with DovecotServer(list(users.values())) as server:
        results = {}

        def run_imap(name, batch):
            user = users[name]
            imap_fill(server, user, messages)
            state = os.path.join(args.work, f"{name}-state")
            shutil.rmtree(state, ignore_errors=True)
            t, _ = run_measured(
                ["env", f"VANTREL_IMAP_PASSWORD={user.password}", f"XDG_STATE_HOME={state}",
                 batch, "--quiet", "--delete",
                 "--ca-file", server.ca_file,
                 f"imaps://{user.name}@127.0.0.1:{server.imaps_port}/INBOX"])
            with Client(server, user) as client:
                results[name] = imap_messages(client.messages("INBOX"))
            return t

        best = turn_about(args.repeat, builds, run_imap)
        ratios.append(("IMAP --delete", best, results["this"] == results["baseline"]))

        def run_dry(name, batch):
            user = users[name]
            t, _ = run_measured(
                ["env", f"VANTREL_IMAP_PASSWORD={user.password}", batch, "--quiet", "--delete",
                 "--dry-run", "--ca-file", server.ca_file,
                 f"imaps://{user.name}@127.0.0.1:{server.imaps_port}/INBOX"],
                stdout=os.path.join(args.work, f"{name}.dry"))
            return t

        for name in builds:
            imap_fill(server, users[name], messages)
        best = turn_about(args.repeat, builds, run_dry)
        reports = {}
        for name in builds:
            with open(os.path.join(args.work, f"{name}.dry"), "rb") as f:
                reports[name] = f.read().replace(users[name].name.encode() + b"@", b"USER@")
        ratios.append(("IMAP --delete --dry-run", best, reports["this"] == reports["baseline"]))
        for name, batch in builds.items():
            user = users[name]
            imap_fill(server, user, messages[:100])
            env = dict(os.environ, VANTREL_IMAP_PASSWORD=user.password,
                       XDG_STATE_HOME=os.path.join(args.work, f"{name}-state"))
            scratch[name] = scratch_files(
                batch, ["--quiet", "--delete", "--ca-file", server.ca_file,
                        f"imaps://{user.name}@127.0.0.1:{server.imaps_port}/INBOX"],
                env, os.path.join(args.work, f"{name}.strace"))

    shutil.rmtree(args.work, ignore_errors=True)
    return report(ratios, scratch)


def report(ratios, scratch):
    print(f"{'run':32} {'baseline s':>11} {'this s':>9} {'ratio':>7}  output")
    worst = 0.0
    for what, best, same in ratios:
        ratio = best["this"] / best["baseline"]
        worst = max(worst, ratio)
        print(f"{what:32} {best['baseline']:11.3f} {best['this']:9.3f} {ratio:7.3f}  "
              f"{'the same' if same else 'DIFFERS'}")
    if scratch and scratch["baseline"] is not None:
        print(f"scratch files of 100 IMAP messages walked: baseline {scratch['baseline']}, "
              f"this build {scratch['this']}")
    elif scratch:
        print("scratch files not counted: strace cannot trace here")
    return 0 if worst <= 1.05 and all(same for _, _, same in ratios) else 1


if __name__ == "__main__":
    sys.exit(main())
