# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Start-up of az version through each package manager's exec, in the
projects that test/release/test_ecosystems.py made: each command started RUNS
times in turn, interleaved, from its project's folder; prints the median
and spread of start-to-exit time in milliseconds. Each run must print the
version document and nothing on standard error.
Usage: managers.py RUNS EXPECTED_OUTPUT LABEL=DIR=WORD,WORD... ..."""
import statistics
import subprocess
import sys
import time


def main(runs, expected_path, contenders):
    expected = open(expected_path, "rb").read()
    parsed = []
    for contender in contenders:
        label, folder, words = contender.split("=", 2)
        parsed.append((label, folder, words.split(",") + ["version"], []))
    for _ in range(runs):
        for label, folder, words, times in parsed:
            start = time.perf_counter()
            run = subprocess.run(words, cwd=folder, capture_output=True)
            times.append((time.perf_counter() - start) * 1000)
            if run.returncode != 0 or run.stdout != expected or run.stderr:
                sys.exit(f"{label}: exit status {run.returncode}, printed {run.stdout[:80]!r}, said {run.stderr[:200]!r}")
    print(f"{runs} runs of each, interleaved; start-to-exit time in milliseconds\n")
    print("| az version through | median ms | p10–p90 ms |\n|---|---:|---:|")
    for label, _, _, times in parsed:
        deciles = statistics.quantiles(times, n=10)
        print(f"| {label} | {statistics.median(times):.1f} | {deciles[0]:.1f}–{deciles[-1]:.1f} |")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(int(sys.argv[1]), sys.argv[2], sys.argv[3:])
