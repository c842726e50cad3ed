#!/usr/bin/env python3
"""vantrel-batch --jobs: 16 generated mail files of 64 MiB (about 70 % of their bytes in
base64 attachments) processed with --delete at --jobs 1, 4 and the number of processors,
each reported as its speed-up over --jobs 1 measured in the same run, with the peak memory.

Not part of ctest. Usage: bench/batch/jobs_bench.py [--files 16] [--size 64M] [--work DIR]
[--batch PATH] [--repeat N]. Without --batch a release build is made in build-batch-release.
The mail files are generated once and kept in the work folder (their manifests beside them
are no mail files and are skipped).
"""

import argparse
import glob
import os
import sys
from concurrent.futures import ThreadPoolExecutor

from run_bench import best_of, generate, mib, release_build


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--files", type=int, default=16)
    p.add_argument("--size", default="64M")
    p.add_argument("--work", default="/tmp/vantrel-bench-jobs")
    p.add_argument("--batch", help="vantrel-batch to measure (default: a release build)")
    p.add_argument("--repeat", type=int, default=1, help="runs per measurement (best taken)")
    args = p.parse_args()

    batch = args.batch or release_build()
    folder = os.path.join(args.work, f"{args.files}x{args.size}")
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, f"mail-{i:02d}.mbox") for i in range(args.files)]
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        list(pool.map(lambda i: generate(paths[i], args.size, seed=100 + i), range(args.files)))
    total = sum(os.path.getsize(path) for path in paths)

    def clear():
        for new in glob.glob(os.path.join(folder, "*.new")):
            os.remove(new)

    for path in paths:  # warm the cache
        with open(path, "rb") as f:
            while f.read(1 << 24):
                pass

    processors = os.cpu_count() or 1
    counts = sorted({1, 4, processors})
    results = {}
    for jobs in counts:
        results[jobs] = best_of(args.repeat,
                                lambda: [batch, "--delete", "--quiet", "--jobs", str(jobs),
                                         folder], clear)
    clear()
    base = results[1][0]
    print(f"\n{args.files} mail files of {args.size}: {mib(total):.0f} MiB in all, "
          f"{processors} processors")
    print(f"{'--jobs':>6} {'seconds':>8} {'MiB/s':>8} {'speed-up':>9} {'peak MiB':>9}")
    for jobs in counts:
        t, peak = results[jobs]
        print(f"{jobs:6} {t:8.2f} {mib(total) / t:8.0f} {base / t:9.2f} {mib(peak):9.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
