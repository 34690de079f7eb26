#!/usr/bin/env python3
"""gsl package with zip archives, as a modder ships them and a player
installs them: each package folder zipped by Python's zipfile (at the top
and one folder down, stored and deflated) and by Info-ZIP (also through a
pipe, which writes data descriptors) installs byte-identically to the folder,
answers status and removes as the folder does; hostile archives are refused
with the archive, the entry and the reason, and nothing written. Nothing is
left in the temporary folder.

    package_zip_test.py --work DIR --demo DEMO --gsl PROGRAM --package DIR... -- [RUNNER...]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import zipfile

from cli_harness import Gsl, fail, failures, fresh_game, tree_digest

STAMP = (2025, 1, 1, 0, 0, 0)


def zip_with_python(folder, archive, inside, method):
    """The folder's files (and folder entries) in the archive, below `inside`."""
    with zipfile.ZipFile(archive, "w", compression=method) as z:
        if inside:
            z.writestr(zipfile.ZipInfo(inside, STAMP), b"")
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            relative = os.path.relpath(root, folder)
            prefix = inside + ("" if relative == "." else relative.replace(os.sep, "/") + "/")
            if relative != ".":
                z.writestr(zipfile.ZipInfo(prefix, STAMP), b"")
            for name in sorted(files):
                info = zipfile.ZipInfo(prefix + name, STAMP)
                info.external_attr = 0o100644 << 16
                info.compress_type = method
                with open(os.path.join(root, name), "rb") as f:
                    z.writestr(info, f.read())


def zip_with_info_zip(folder, archive, piped):
    """`zip -r` run in the folder's parent, on the folder: one level down."""
    parent, name = os.path.split(folder)
    if piped:
        with open(archive, "wb") as out:
            zipper = subprocess.Popen(["zip", "-q", "-r", "-", name], cwd=parent,
                                      stdout=subprocess.PIPE)
            shutil.copyfileobj(zipper.stdout, out)
            if zipper.wait() != 0:
                fail("zip failed on %s" % folder)
    elif subprocess.run(["zip", "-q", "-r", os.path.abspath(archive), name], cwd=parent).returncode:
        fail("zip failed on %s" % folder)


def run(gsl, where, *args):
    code, out, err = gsl("package", *args)
    left = gsl.temp_left()
    if left:
        fail("%s: left %r in the temporary folder" % (where, left))
        gsl.clear_temp()
    return code, out, err


def test_round_trips(gsl, work, demo, packages):
    for source in packages:
        name = os.path.basename(source)
        folder = os.path.join(work, name)
        shutil.copytree(source, folder)
        game = fresh_game(work, demo, "game")
        code, installed, err = run(gsl, name, "install", name, "game")
        if code != 0:
            fail("%s: the folder does not install: %r" % (name, err))
            continue
        expected = tree_digest(game)
        run(gsl, name, "remove", name, "game")
        removed = tree_digest(game)
        archives = []
        for method, what in ((zipfile.ZIP_STORED, "stored"), (zipfile.ZIP_DEFLATED, "deflated")):
            for inside in ("", name + "/"):
                archive = "%s-%s-%s.zip" % (name, what, "down" if inside else "top")
                zip_with_python(folder, os.path.join(work, archive), inside, method)
                archives.append(archive)
        for piped in (False, True):
            archive = "%s-info-zip%s.zip" % (name, "-piped" if piped else "")
            zip_with_info_zip(folder, os.path.join(work, archive), piped)
            archives.append(archive)
        for archive in archives:
            game = fresh_game(work, demo, "game")
            code, out, err = run(gsl, archive, "install", archive, "game")
            if code != 0 or out != installed:
                fail("%s: install: status %d, %r, %r" % (archive, code, out, err))
                continue
            if tree_digest(game) != expected:
                fail("%s: the game files differ from those the folder installs" % archive)
            code, out, err = run(gsl, archive, "status", archive, "game", "--json")
            if code != 0 or not json.loads(out)["installed"]:
                fail("%s: status: %d %r %r" % (archive, code, out, err))
            code, out, err = run(gsl, archive, "install", archive, "game", "--dry-run", "--json")
            refused = json.loads(out) if out else {}
            if (code != 1 or refused.get("kind") != "conflict" or
                    [p["kind"] for p in refused.get("problems", [])] != ["installed"]):
                fail("%s: a second install: %d %r %r" % (archive, code, out, err))
            code, out, err = run(gsl, archive, "remove", archive, "game")
            if code != 0 or tree_digest(game) != removed:
                fail("%s: remove: %d %r, or the game files differ" % (archive, code, err))


def hostile(path, entries):
    """An archive of (ZipInfo or name, bytes) entries."""
    with zipfile.ZipFile(path, "w") as z:
        for info, data in entries:
            z.writestr(info, data)


def test_hostile(gsl, work, demo, packages):
    source = packages[0]
    files = []
    for name in sorted(os.listdir(source)):
        if os.path.isfile(os.path.join(source, name)):
            with open(os.path.join(source, name), "rb") as f:
                files.append((name, f.read()))
    link = zipfile.ZipInfo("extra.fac", STAMP)
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    cases = [
        ("a link", files + [(link, b"/etc/passwd")], 'entry "extra.fac": a symbolic link'),
        ("a name that leads out", files + [("../outside.fac", b"x")],
         'entry "../outside.fac": a ".." component'),
        ("a name twice but for case", files + [(files[0][0].upper(), b"x")],
         'entry "%s": the same name as "%s" but for case' % (files[0][0].upper(), files[0][0])),
    ]
    game = fresh_game(work, demo, "game")
    before = tree_digest(game)
    for what, entries, reason in cases:
        hostile(os.path.join(work, "hostile.zip"), entries)
        for verb in ("install", "status", "remove"):
            code, out, err = run(gsl, what, verb, "hostile.zip", "game")
            expected = ('gsl: "hostile.zip": %s' % reason).encode()
            if code != 1 or not err.startswith(expected) or err.count(b"\n") != 1:
                fail("%s, %s: status %d, %r, not %r" % (what, verb, code, err, expected))
        if tree_digest(game) != before:
            fail("%s: the game folder changed" % what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--gsl", required=True)
    parser.add_argument("--package", action="append", required=True)
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "temp"))
    gsl = Gsl(os.path.abspath(options.gsl), options.runner, work)
    # Nothing may be left where the program writes its scratch files (under
    # Wine the prefix's own temporary folder, whatever TEMP says).
    gsl.use_program_temp()
    gsl.clear_temp()
    demo = os.path.abspath(options.demo)
    packages = [os.path.abspath(p) for p in options.package]
    test_round_trips(gsl, work, demo, packages)
    test_hostile(gsl, work, demo, packages)
    if failures:
        print("%d failures" % len(failures), file=sys.stderr)
        return 1
    print("gsl package with zip archives: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
