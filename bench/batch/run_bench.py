#!/usr/bin/env python3
"""vantrel-batch against its peers, on generated mail files with about 70 % of their bytes
in base64 attachments, all measured in the same run:

  --keep         against  cat MAILFILE > COPY          (target: at most 1.3 times)
  --delete       against  cat MAILFILE > COPY          (target: at most 0.8 times)
  --delete       against  python_stripper.py           (target: at least 100 times faster)
  --detach DIR   against  ripmime --mailbox            (target: at least 10 times faster)
  peak memory of --keep and --delete at 256 MiB and at the full size: flat, and below the
  largest attachment's decoded size plus 32 MiB.

Not part of ctest. Usage: bench/batch/run_bench.py [--size 1G] [--small 256M] [--work DIR]
[--batch PATH] [--repeat N]. Without --batch a release build is made in build-batch-release.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAILGEN = os.path.join(ROOT, "tools", "mailgen", "mailgen.py")
STRIPPER = os.path.join(HERE, "python_stripper.py")


def run_measured(argv, stdout=None, cwd=None):
    """Wall time and peak resident memory (bytes) of one child process."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            if cwd:
                os.chdir(cwd)
            if stdout:
                fd = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                os.dup2(fd, 1)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 2)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise SystemExit(f"run_bench: {' '.join(argv)} failed with status {code}")
    return elapsed, usage.ru_maxrss * 1024


def best_of(repeat, make_argv, prepare=None, stdout=None):
    times, peak = [], 0
    for _ in range(repeat):
        if prepare:
            prepare()
        t, m = run_measured(make_argv(), stdout=stdout)
        times.append(t)
        peak = max(peak, m)
    return min(times), peak


def generate(path, size, seed=1):
    manifest = path + ".tsv"
    if not (os.path.exists(path) and os.path.exists(manifest)):
        print(f"generating {path} ({size}) ...", flush=True)
        subprocess.run([sys.executable, MAILGEN, "--size", size, "--share", "0.7", "--seed",
                        str(seed), "-o", path, "--manifest", manifest], check=True)
    largest = 0
    with open(manifest, encoding="utf-8") as m:
        next(m)
        for row in m:
            largest = max(largest, int(row.split("\t")[3]))
    return largest


def ensure_ripmime():
    if shutil.which("ripmime"):
        return True
    print("installing ripmime ...", flush=True)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "install", "-y", "ripmime"], check=False)
    if not shutil.which("ripmime"):
        subprocess.run(sudo + ["apt-get", "update"], check=False)
        subprocess.run(sudo + ["apt-get", "install", "-y", "ripmime"], check=False)
    return shutil.which("ripmime") is not None


def release_build():
    build = os.path.join(ROOT, "build-batch-release")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DVANTREL_BUILD_GUI=OFF", "-DVANTREL_BUILD_TESTS=OFF",
                    "-DVANTREL_BUILD_BENCH=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "vantrel-batch", "-j8"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "vantrel-batch")


def mib(n):
    return n / (1 << 20)


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--size", default="1G")
    p.add_argument("--small", default="256M", help="the smaller file of the memory check")
    p.add_argument("--work", default="/tmp/vantrel-bench-batch")
    p.add_argument("--batch", help="vantrel-batch to measure (default: a release build)")
    p.add_argument("--repeat", type=int, default=1, help="runs per measurement (best taken)")
    p.add_argument("--skip-python", action="store_true", help="leave out the slow stripper")
    args = p.parse_args()

    batch = args.batch or release_build()
    os.makedirs(args.work, exist_ok=True)
    big = os.path.join(args.work, f"big-{args.size}.mbox")
    small = os.path.join(args.work, f"small-{args.small}.mbox")
    largest_big = generate(big, args.size)
    largest_small = generate(small, args.small, seed=2)
    big_new = os.path.splitext(big)[0] + ".new"
    copy = os.path.join(args.work, "copy.mbox")
    detach_dir = os.path.join(args.work, "detached")
    rip_dir = os.path.join(args.work, "ripmime")
    results = []

    def clear(*paths):
        def do():
            for path in paths:
                if os.path.isdir(path):
                    shutil.rmtree(path)
                elif os.path.exists(path):
                    os.remove(path)
        return do

    subprocess.run(["cat", big], stdout=subprocess.DEVNULL, check=True)  # warm the cache
    size = os.path.getsize(big)
    print(f"mail file {big}: {mib(size):.0f} MiB, largest attachment "
          f"{mib(largest_big):.1f} MiB decoded", flush=True)

    cat_t, _ = best_of(args.repeat, lambda: ["cat", big], clear(copy), stdout=copy)
    keep_t, keep_m = best_of(args.repeat, lambda: [batch, "--keep", "--quiet", big],
                             clear(big_new))
    results.append(("--keep / cat", keep_t / cat_t, "at most 1.3", keep_t / cat_t <= 1.3,
                    f"{keep_t:.2f} s vs {cat_t:.2f} s"))

    delete_t, delete_m = best_of(args.repeat, lambda: [batch, "--delete", "--quiet", big],
                                 clear(big_new))
    results.append(("--delete / cat", delete_t / cat_t, "at most 0.8", delete_t / cat_t <= 0.8,
                    f"{delete_t:.2f} s vs {cat_t:.2f} s"))
    if not args.skip_python:
        py_new = os.path.join(args.work, "python.new")
        py_t, _ = best_of(1, lambda: [sys.executable, STRIPPER, big, py_new], clear(py_new))
        results.append(("python stripper / --delete", py_t / delete_t, "at least 100",
                        py_t / delete_t >= 100, f"{delete_t:.2f} s vs {py_t:.2f} s"))

    detach_t, _ = best_of(args.repeat,
                          lambda: [batch, "--detach", detach_dir, "--quiet", big],
                          clear(big_new, detach_dir))
    if ensure_ripmime():
        def rip_prepare():
            clear(rip_dir)()
            os.makedirs(rip_dir)
        rip_t, _ = best_of(args.repeat,
                           lambda: ["ripmime", "--mailbox", "-i", big, "-d", rip_dir, "-q"],
                           rip_prepare)
        results.append(("ripmime / --detach", rip_t / detach_t, "at least 10",
                        rip_t / detach_t >= 10, f"{detach_t:.2f} s vs {rip_t:.2f} s"))
    else:
        print("ripmime could not be installed: --detach not compared", flush=True)

    small_new = os.path.splitext(small)[0] + ".new"
    small_keep_m = best_of(1, lambda: [batch, "--keep", "--quiet", small], clear(small_new))[1]
    small_delete_m = best_of(1, lambda: [batch, "--delete", "--quiet", small],
                             clear(small_new))[1]
    limit = max(largest_big, largest_small) + (32 << 20)
    for name, m_small, m_big in (("--keep", small_keep_m, keep_m),
                                 ("--delete", small_delete_m, delete_m)):
        growth = m_big / m_small
        results.append((f"peak memory {name} {args.size} / {args.small}", growth,
                        "flat (at most 1.1)", growth <= 1.1,
                        f"{mib(m_big):.1f} MiB vs {mib(m_small):.1f} MiB"))
        results.append((f"peak memory {name} {args.size} / limit", m_big / limit, "below 1",
                        m_big < limit, f"{mib(m_big):.1f} MiB vs {mib(limit):.1f} MiB"))

    clear(copy, big_new, small_new, detach_dir, rip_dir,
          os.path.join(args.work, "python.new"))()
    print()
    print(f"{'measure':44} {'ratio':>8}  {'target':20} {'met':4} detail")
    for name, ratio, target, met, detail in results:
        print(f"{name:44} {ratio:8.2f}  {target:20} {'yes' if met else 'NO':4} {detail}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
