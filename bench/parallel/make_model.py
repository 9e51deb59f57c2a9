#!/usr/bin/env python3
"""Makes the confined example at 100 x 100 cells for the side-by-side benchmark.

usage: make_model.py SOURCE_EXAMPLE TARGET_FOLDER [NSIMS]

The aquifer, its boundary heads, the pumping blocks and the control locations stay where they
were relative to the domain; cell sizes stay 100 m, so the domain grows to 10 x 10 km.
"""
import re
import shutil
import sys

N = 100


def scaled(index, old=30):
    return max(1, min(N, round((index - 0.5) * N / old + 0.5)))


def main():
    source, target = sys.argv[1], sys.argv[2]
    nsims = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    shutil.copytree(source, target)
    ibound = "\n".join(" ".join("-1" if c in (0, N - 1) else "1" for c in range(N))
                       for _ in range(N))
    heads = "\n".join(" ".join("100" if c == 0 else "95" if c == N - 1 else "98"
                               for c in range(N)) for _ in range(N))
    with open(f"{source}/model.bas") as f:
        old = f.read().splitlines()
    # The stress period record of the original (after its two arrays) is kept as it was.
    with open(f"{target}/model.bas", "w") as f:
        f.write(f"Confined aquifer, {N} x {N} cells, steady state\nVALTO benchmark\n"
                f"1 {N} {N} 1 4\nFREE\n0 0\nINTERNAL 1 (FREE) -1\n{ibound}\n999.99\n"
                f"INTERNAL 1.0 (FREE) -1\n{heads}\n" + "\n".join(old[68:]) + "\n")

    stimuli = open(f"{target}/STIMULI.DAT").read()
    stimuli = stimuli.replace("3 1 6 0 20 1 1 0", f"3 1 6 0 {nsims} 1 1 0")
    stimuli = re.sub(r"(?m)^(\s+\d+ \d+) (\d+) (\d+)( [-\d.]+ [-\d.]+)$",
                     lambda m: f"{m[1]} {scaled(int(m[2]))} {scaled(int(m[3]))}{m[4]}", stimuli)
    open(f"{target}/STIMULI.DAT", "w").write(stimuli)

    constraints = open(f"{target}/CONSTRAINTS.DAT").read()
    constraints = re.sub(r"(?m)^(\d+ 1) (\d+) (\d+)$",
                         lambda m: f"{m[1]} {scaled(int(m[2]))} {scaled(int(m[3]))}", constraints)
    open(f"{target}/CONSTRAINTS.DAT", "w").write(constraints)


if __name__ == "__main__":
    main()
