#!/usr/bin/env python3
"""vantrel-batch over a Maildir on the RAM file system, against `cp -a` of the same folder
measured in the same run:

  --delete into NAME.new     against  cp -a MAILDIR COPY     (target: at most 1.5 times)
  --delete --replace         against  cp -a MAILDIR COPY     (target: at most 2 times)
  --delete at --jobs 4       against  --jobs 1               (the speed-up)
  each also at the default --jobs (one per processor).
  peak memory of --delete over the whole folder and over a quarter of it: flat.

The Maildir holds 10,000 messages, a fifth of them with attachments, about 1 GiB in all,
written by tools/mailgen and put into the Maildir by Python's mailbox module; it is made
once and kept in the work folder.

Not part of ctest. Usage: bench/batch/maildir_bench.py [--messages 10000] [--work DIR]
[--batch PATH] [--repeat N]. Without --batch a release build is made in build-batch-release.
"""

import argparse
import mailbox
import os
import shutil
import subprocess
import sys

from run_bench import MAILGEN, best_of, mib, release_build


def make_maildir(folder, messages, seed):
    if os.path.isdir(os.path.join(folder, "cur")):
        return
    mbox = folder + ".mbox"
    print(f"generating {messages} messages ...", flush=True)
    # A fifth with one to three attachments of 64 to 256 KiB: about 1 GiB for 10,000.
    subprocess.run([sys.executable, MAILGEN, "--quiet", "--messages", str(messages),
                    "--plain", "0.8", "--expunged", "0", "--attachments", "1:3",
                    "--attachment-size", "64K:256K", "--line-ends", "lf", "--seed", str(seed),
                    "-o", mbox], check=True)
    box = mailbox.mbox(mbox, create=False)
    maildir = mailbox.Maildir(folder + ".part", create=True)
    for i, key in enumerate(box.keys()):
        name = maildir.add(box.get_bytes(key))
        if i % 2 == 0:  # half of them read, as a mail program leaves them
            os.rename(os.path.join(folder + ".part", "new", name),
                      os.path.join(folder + ".part", "cur", name + ":2,S"))
    box.close()
    os.remove(mbox)
    os.rename(folder + ".part", folder)


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(folder)
               for n in names)


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--messages", type=int, default=10000)
    p.add_argument("--work", default="/dev/shm/vantrel-bench-maildir")
    p.add_argument("--batch", help="vantrel-batch to measure (default: a release build)")
    p.add_argument("--repeat", type=int, default=3, help="runs per measurement (best taken)")
    args = p.parse_args()

    batch = args.batch or release_build()
    os.makedirs(args.work, exist_ok=True)
    source = os.path.join(args.work, f"Maildir-{args.messages}")
    quarter = os.path.join(args.work, f"Maildir-{args.messages // 4}")
    make_maildir(source, args.messages, seed=7)
    make_maildir(quarter, args.messages // 4, seed=7)
    total = folder_bytes(source)
    copy = os.path.join(args.work, "copy")
    work = os.path.join(args.work, "replaced")

    def clear():
        for path in (copy, work, source + ".new", quarter + ".new"):
            shutil.rmtree(path, ignore_errors=True)
        for name in os.listdir(args.work):
            if name.startswith("Vantrel backup"):
                shutil.rmtree(os.path.join(args.work, name))

    def fresh_work():
        clear()
        subprocess.run(["cp", "-a", source, work], check=True)

    cp, _ = best_of(args.repeat, lambda: ["cp", "-a", source, copy], clear)
    into_copy, peak = best_of(args.repeat, lambda: [batch, "--delete", "--quiet", "--jobs", "1",
                                                    source], clear)
    _, peak_quarter = best_of(1, lambda: [batch, "--delete", "--quiet", "--jobs", "1", quarter],
                              clear)
    replace, _ = best_of(args.repeat, lambda: [batch, "--delete", "--replace", "--quiet",
                                               "--jobs", "1", work], fresh_work)
    jobs4, _ = best_of(args.repeat, lambda: [batch, "--delete", "--quiet", "--jobs", "4",
                                             source], clear)
    replace4, _ = best_of(args.repeat, lambda: [batch, "--delete", "--replace", "--quiet",
                                                "--jobs", "4", work], fresh_work)
    default, _ = best_of(args.repeat, lambda: [batch, "--delete", "--quiet", source], clear)
    replace_default, _ = best_of(args.repeat, lambda: [batch, "--delete", "--replace", "--quiet",
                                                       work], fresh_work)
    clear()

    print(f"\nMaildir of {args.messages} messages, {mib(total):.0f} MiB, in {args.work}; "
          f"default --jobs: {os.cpu_count()} processors")
    print(f"{'run':<34} {'seconds':>8} {'vs cp -a':>9}")
    rows = [("cp -a (baseline)", cp), ("--delete into NAME.new, --jobs 1", into_copy),
            ("--delete --replace, --jobs 1", replace), ("--delete into NAME.new, --jobs 4", jobs4),
            ("--delete --replace, --jobs 4", replace4),
            ("--delete into NAME.new, default", default),
            ("--delete --replace, default", replace_default)]
    for name, t in rows:
        print(f"{name:<34} {t:8.2f} {t / cp:9.2f}")
    print(f"--jobs 4 speed-up: {into_copy / jobs4:.2f} (NAME.new), {replace / replace4:.2f} "
          f"(--replace)")
    print(f"peak memory of --delete: {mib(peak):.1f} MiB for {args.messages} messages, "
          f"{mib(peak_quarter):.1f} MiB for {args.messages // 4}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
