#!/usr/bin/env python3
"""Runs the README's example sessions marked for it, as a player would type
them, and compares what each command prints with what the README shows.

Each marked block is a ```sh block after the line
<!-- example: run by tests/cli/readme_examples.py -->: lines starting with
"$ " are commands (run from a work folder that holds copies of demo/packages,
packages/tarvick and demo/game as build/demo-game), the lines after one are
what it prints: "gsl: ..." lines on standard error (exit 1 unless they are
warnings or notes), the others on standard output. Backslashes and forward
slashes count as one, so that the Windows build under Wine runs the same
blocks. After the last block the game folder must be the demo game again,
byte for byte.

  readme_examples.py --readme README.md --source SOURCE_TREE --work FOLDER
                     --gsl GSL [RUNNER...]
"""
import argparse
import filecmp
import os
import shlex
import shutil
import subprocess
import sys

MARK = "<!-- example: run by tests/cli/readme_examples.py -->"


def blocks(readme):
    lines = open(readme, encoding="utf-8").read().split("\n")
    found = []
    for i, line in enumerate(lines):
        if line.strip() != MARK:
            continue
        if lines[i + 1].strip() != "```sh":
            sys.exit(f"README line {i + 2}: a marked example must be a ```sh block")
        block = []
        for body in lines[i + 2:]:
            if body.strip() == "```":
                break
            block.append(body)
        found.append((i + 3, block))
    return found


def commands(block):
    """(line number, command, expected lines) for each "$ " line."""
    first, lines = block
    out = []
    for n, line in enumerate(lines):
        if line.startswith("$ "):
            out.append([first + n, line[2:], []])
        elif out:
            out[-1][2].append(line)
        else:
            sys.exit(f"README line {first + n}: output before any command")
    return out


def normal(text):
    return text.replace("\r", "").replace("\\", "/")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--gsl", required=True)
    parser.add_argument("runner", nargs="*")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "build"))
    shutil.copytree(os.path.join(args.source, "demo", "packages"),
                    os.path.join(args.work, "demo", "packages"))
    shutil.copytree(os.path.join(args.source, "packages", "tarvick"),
                    os.path.join(args.work, "packages", "tarvick"))
    game = os.path.join(args.work, "build", "demo-game")
    shutil.copytree(os.path.join(args.source, "demo", "game"), game)

    found = blocks(args.readme)
    if len(found) < 3:
        sys.exit(f"only {len(found)} marked examples in {args.readme}")
    failures = 0
    count = 0
    for block in found:
        for line, command, expected in commands(block):
            argv = shlex.split(command)
            if argv[0] != "gsl":
                sys.exit(f"README line {line}: only gsl commands are run: {command}")
            count += 1
            run = subprocess.run(args.runner + [args.gsl] + argv[1:], cwd=args.work,
                                 stdin=subprocess.DEVNULL, capture_output=True)
            want_err = [l for l in expected if l.startswith("gsl: ")]
            want_out = [l for l in expected if not l.startswith("gsl: ")]
            failing = any(not l.startswith(("gsl: warning: ", "gsl: note: ")) for l in want_err)
            got_out = normal(run.stdout.decode("utf-8", "replace")).split("\n")
            got_err = normal(run.stderr.decode("utf-8", "replace")).split("\n")
            problems = []
            if got_out[:-1] != [normal(l) for l in want_out] or got_out[-1] != "":
                problems.append("standard output:\n" + run.stdout.decode("utf-8", "replace"))
            if got_err[:-1] != [normal(l) for l in want_err]:
                problems.append("standard error:\n" + run.stderr.decode("utf-8", "replace"))
            if (run.returncode != 0) != failing or run.returncode not in (0, 1):
                problems.append(f"exit status {run.returncode}")
            if problems:
                failures += 1
                print(f"README line {line}: $ {command}\n  " + "\n  ".join(problems))
    original = os.path.join(args.source, "demo", "game")
    comparison = filecmp.dircmp(original, game)

    def differs(c):
        return c.left_only or c.right_only or c.diff_files or c.funny_files or any(
            differs(s) for s in c.subdirs.values())

    # dircmp compares by size and time first: compare the bytes themselves.
    def same_bytes(a, b):
        for root, folders, files in os.walk(a):
            for name in files:
                left = os.path.join(root, name)
                right = os.path.join(b, os.path.relpath(left, a))
                if not os.path.isfile(right) or open(left, "rb").read() != open(right, "rb").read():
                    return False
        return True

    if differs(comparison) or not same_bytes(original, game) or not same_bytes(game, original):
        failures += 1
        print("after the examples the game folder is not the demo game again")
    if failures:
        sys.exit(f"{failures} of {count} README commands failed")
    print(f"{count} README commands as the README shows them")


if __name__ == "__main__":
    main()
