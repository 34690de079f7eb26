#!/usr/bin/env python3
"""The gsl program's refusals end to end: usage errors and every verb's
help, values out of range, hostile input, paths as the game names them,
files and folders without write permission, and the file modes an edit
keeps; each failure with its reason and the game folder as it was.

    gsl_cli_refusal_test.py --work DIR --demo DEMO --gsl PROGRAM -- [RUNNER...]"""

import os
import shutil
import sys

import cli_harness
from cli_harness import (AIRBASE_FAC, LIST_TEXT, expect, fail, fresh_game, game_state, native, nb,
                         read, tree_digest, write)


# the option the message names.
OUT_OF_RANGE = [
    ("--lat", "91"), ("--lat", "-90.5"), ("--lat", "inf"), ("--lat", "-nan"),
    ("--lon", "180.01"), ("--lon", "-181"), ("--lon", "1e999"),
    ("--heading", "360.5"), ("--heading", "-1"), ("--heading", "nan"),
]


def test_refusals(gsl, work, demo):
    """Input the verbs refuse: each with a reason, the game folder as it was."""
    game = fresh_game(work, demo, "game")
    before = game_state(game)
    for option, value in OUT_OF_RANGE:
        values = {"--lat": "54.6", "--lon": "-5.8", "--heading": "90"}
        values[option] = value
        position = ["--lat", values["--lat"], "--lon", values["--lon"]]
        for args in (["place", "game", "airbase_triple_1", "kv601"] + position +
                     ["--heading", values["--heading"]],
                     ["table", "add", "game", "--name", "a_b_c", "--country", "c", "--city", "c",
                      "--display", "d", "--id", "kv601", "--heading", values["--heading"]] +
                     position):
            expect(gsl, args, 2, b"", stderr_has=option)
        if option != "--heading":
            expect(gsl, ["qc", "add", "game", "--country", "c", "--city", "c", "--id", "kv601",
                         "--terrain", "t"] + position, 2, b"", stderr_has=option)
    # The edges of the ranges are taken.
    expect(gsl, ["place", "game", "airbase_triple_1", "kv601", "--lat", "-90", "--lon", "180",
                 "--heading", "360", "--dry-run"], 0)
    expect(gsl, ["place", "game", "airbase_triple_1", "kv602", "--lat", "90", "--lon", "-180",
                 "--heading", "0", "--dry-run"], 0)

    # An ID already placed, a second FAC install, an unplace of what is not
    # there: exit 1, the reason, no file rewritten.
    write(os.path.join(work, "airbase.fac"), AIRBASE_FAC)
    cases = [
        (["place", "game", "airbase_triple_1", "dm101", "--lat", "50", "--lon", "1"], "dm101"),
        (["place", "game", "airbase_triple_1", "dm101", "--lat", "50", "--lon", "1", "-n"],
         "dm101"),
        (["unplace", "game", "airbase_triple_1", "zz999", "--lat", "54.8", "--lon", "-5.6"],
         "zz999"),
        # dm101 stands in the tile 2e3f0.gob, not in the tile of this position.
        (["unplace", "game", "airbase_grass_1", "dm101", "--lat", "50.8", "--lon", "-5.6"],
         "2e3f0.gob"),
        # The right tile and ID, but another facility name.
        (["unplace", "game", "airbase_triple_1", "dm101", "--lat", "54.8", "--lon", "-5.6"],
         "airbase_grass_1"),
    ]
    for args, reason in cases:
        expect(gsl, args, 1, stderr_has=reason)
        if game_state(game) != before:
            fail("gsl %s rewrote a game file" % " ".join(args))
    expect(gsl, ["entry", "get", "game", "2e3f0.gob", "tile.gob"], 0)
    expect(gsl, ["place", "tile.gob", "airbase_triple_1", "dm101", "--lat", "54.8", "--lon",
                 "-5.6", "-o", "new.gob"], 1, stderr_has="dm101")
    if os.path.exists(os.path.join(work, "new.gob")):
        fail("place -o of an ID the gob holds wrote its output")
    expect(gsl, ["fac", "install", "airbase.fac", "game"], 0, b"")
    installed = game_state(game)
    expect(gsl, ["fac", "install", "airbase.fac", "game"], 1, stderr_has="kv501")
    if game_state(game) != installed:
        fail("a second fac install rewrote a game file")
    out = expect(gsl, ["table", "remove", "game", "kv501", "--dry-run"], 0)
    if out.count(b"line removed") != 1:
        fail("after a second fac install the table has not one row of kv501: %r" % out)

    # Unknown verbs, with the closest ones.
    for args, said in ((["bogus"], "unknown verb 'bogus'; did you mean 'lookup'?"),
                       (["lst", "game"], "unknown verb 'lst'; did you mean 'list'?"),
                       (["pak"], "did you mean 'package'?"),
                       (["entry", "nwe"], "unknown verb 'entry nwe'; did you mean 'entry new'?"),
                       (["layout", "to"], "'layout to-text' or 'layout to-gob'?")):
        expect(gsl, args, 2, b"", stderr_has=said)


def test_paths(gsl, work, demo):
    """Folders of any length and name, as Windows takes them, and paths in
    messages as the user gave them."""
    # A folder path far beyond 255 bytes and beyond Windows' 260 characters,
    # in characters of several bytes.
    deep = os.path.join(*(["日本語のフォルダの名前です" * 3] * 8))
    game = os.path.join(deep, "game")
    shutil.rmtree(os.path.join(work, deep.split(os.sep)[0]), ignore_errors=True)
    os.makedirs(os.path.join(work, deep))
    shutil.copytree(demo, os.path.join(work, game))
    if len(game.encode()) < 900 or len(game) < 261:
        fail("the long folder is too short: %d bytes" % len(game.encode()))
    write(os.path.join(work, "airbase.fac"), AIRBASE_FAC)
    package = os.path.join(os.path.dirname(demo), "packages", "skovby")
    shutil.rmtree(os.path.join(work, deep, "skovby"), ignore_errors=True)
    shutil.copytree(package, os.path.join(work, deep, "skovby"))
    for args in (["list", game], ["check", game], ["facilities", game], ["lookup", game, "dm101"],
                 ["map", game, "-o", os.path.join(deep, "map.svg")],
                 ["place", game, "airbase_triple_1", "kv601", "--lat", "50", "--lon", "1"],
                 ["unplace", game, "airbase_triple_1", "kv601", "--lat", "50", "--lon", "1"],
                 ["rename", game, "dm101", "airbase_grass_2"],
                 ["fac", "install", "airbase.fac", game, "--dry-run"],
                 ["fac", "install", "airbase.fac", game],
                 ["fac", "uninstall", "airbase.fac", game],
                 ["entry", "get", game, "2e3ee.gob", os.path.join(deep, "tile.gob")],
                 ["table", "remove", game, "dm104"],
                 ["package", "list", game],
                 ["package", "install", os.path.join(deep, "skovby"), game, "--dry-run"],
                 ["package", "install", os.path.join(deep, "skovby"), game],
                 ["package", "status", "Skovby", game],
                 ["package", "remove", "Skovby", game]):
        expect(gsl, args, 0)

    # A folder argument with trailing blanks or dots, as from
    # "set GAME=C:\Games\Sim ": Windows drops them, and so does gsl.
    fresh_game(work, demo, "sim")
    for folder in ("sim ", "sim.", "sim . "):
        expect(gsl, ["list", folder], 0, LIST_TEXT)
        expect(gsl, ["lookup", folder, "dm103"], 0, b"airstrip_grass_2\n")
        expect(gsl, ["package", "list", folder], 0)
        expect(gsl, ["place", folder, "airbase_triple_1", "kv701", "--lat", "50", "--lon", "1",
                     "-n"], 0)

    # Paths in messages: as given, with the platform's separators, also
    # where the routine was handed short names (a folder name that does not
    # fit the ANSI code page).
    fresh_game(work, demo, "島日本")
    code, _, err = gsl("entry", "get", "島日本/global_layer/gsl.lib", "absent.gob", "out.gob")
    shown = native("島日本/global_layer/gsl.lib").encode()
    if code != 1 or b'"' + shown + b'"' not in err or b"~" in err:
        fail("a failure on 島日本: status %d, stderr %r" % (code, err))
    code, _, err = gsl("list", "game/nothere/gsl.lib")
    if code != 1 or nb("game/nothere/gsl.lib") not in err:
        fail("list of a missing file: status %d, stderr %r" % (code, err))


def test_writable(gsl, work, demo):
    """A verb needs only the files it writes to be writable, and a read-only
    verb no writable temporary folder."""
    game = fresh_game(work, demo, "game")
    os.chmod(os.path.join(game, "qclocations.xml"), 0o444)
    expect(gsl, ["rename", "game", "dm101", "airbase_grass_2"], 0, b"")
    expect(gsl, ["lookup", "game", "dm101"], 0, b"airbase_grass_2\n")
    # A record that asks for no quick-combat line leaves the list alone.
    write(os.path.join(work, "table-only.fac"),
          AIRBASE_FAC.replace(b"\n1\n1\n", b"\n0\n1\n").replace(b"kv501", b"kv502"))
    expect(gsl, ["fac", "install", "table-only.fac", "game"], 0, b"")
    expect(gsl, ["fac", "install", "airbase.fac", "game"], 1, stderr_has="qclocations.xml")
    os.chmod(os.path.join(game, "global_layer", "global_layer.csv"), 0o444)
    expect(gsl, ["rename", "game", "dm101", "airbase_grass_3"], 1,
           stderr_has="global_layer.csv")
    os.chmod(os.path.join(game, "global_layer", "global_layer.csv"), 0o644)
    os.chmod(os.path.join(game, "qclocations.xml"), 0o644)

    # The temporary folder missing, or one that cannot be written: the
    # read-only verbs work, an edit fails naming TEMP.
    fresh_game(work, demo, "game")
    missing = os.path.join(work, "no-such-temp")
    read_only = os.path.join(work, "read-only-temp")
    os.makedirs(read_only, exist_ok=True)
    os.chmod(read_only, 0o555)
    for temp in (missing, read_only):
        expect(gsl, ["lookup", "game", "dm103"], 0, b"airstrip_grass_2\n", temp=temp)
        expect(gsl, ["list", "game"], 0, LIST_TEXT, temp=temp)
        expect(gsl, ["check", "game"], 0, temp=temp)
        expect(gsl, ["package", "list", "game"], 0, temp=temp)
        before = game_state(game)
        expect(gsl, ["place", "game", "airbase_triple_1", "kv601", "--lat", "50", "--lon", "1"],
               1, stderr_has="(set by TEMP)", temp=temp)
        expect(gsl, ["place", "game", "airbase_triple_1", "kv601", "--lat", "50", "--lon", "1",
                     "-n"], 1, stderr_has="(set by TEMP)", temp=temp)
        if game_state(game) != before:
            fail("an edit that failed for its temporary folder changed the game folder")
    os.chmod(read_only, 0o755)


def test_modes(gsl, work, demo):
    """An edited file keeps its permissions, on Linux and under Wine."""
    write(os.path.join(work, "airbase.fac"), AIRBASE_FAC)
    files = ("global_layer/gsl.lib", "global_layer/global_layer.csv", "qclocations.xml")
    for mode in (0o600, 0o640, 0o604, 0o660, 0o644, 0o664):
        game = fresh_game(work, demo, "game")
        for name in files:
            os.chmod(os.path.join(game, name), mode)
        for args in (["fac", "install", "airbase.fac", "game"],
                     ["rename", "game", "kv501", "airbase_triple_2"],
                     ["table", "remove", "game", "dm104"]):
            expect(gsl, args, 0, b"")
            for name in files:
                got = os.stat(os.path.join(game, name)).st_mode & 0o7777
                if got != mode:
                    fail("gsl %s: %s is mode %o, not %o" % (" ".join(args), name, got, mode))



USAGE_ERRORS = [
    [],
    ["nosuchverb"],
    ["entry"],
    ["list"],
    ["list", "a", "b"],
    ["--bogus"],
    ["entry", "get", "game", "2e3ee.gob"],
    ["layout", "to-gob", "one.lay"],
    ["place", "game", "n", "id", "--lat", "x", "--lon", "1"],
    ["place", "game", "n", "id", "--lat", "nan", "--lon", "1"],
    ["place", "game", "n", "id", "--lat", "1e999", "--lon", "1"],
    ["place", "game", "n", "id", "--lat", "1", "--lon", "1", "--altitude", "1.5"],
    ["place", "game", "n", "id", "--lat", "1"],
    ["qc", "add", "game", "--country", "", "--city", "c", "--id", "i", "--terrain", "t",
     "--lat", "1", "--lon", "1"],
    ["check", "--json"],
    # Texts that would break the syntax of the file they go into.
    ["qc", "add", "game", "--country", "A\"B", "--city", "c", "--id", "i", "--terrain", "t",
     "--lat", "1", "--lon", "1"],
    ["table", "add", "game", "--name", "a,b", "--country", "c", "--city", "c", "--display", "d",
     "--id", "i", "--lat", "1", "--lon", "1"],
    ["place", "game", "a\tb", "id", "--lat", "1", "--lon", "1"],
    ["entry", "new", "twentycharacters.gob", "x.gob"],
]

VERBS = [
    [], ["list"], ["info"], ["facilities"], ["check"], ["map"],
    ["entry"], ["entry", "new"], ["entry", "get"], ["entry", "add"], ["entry", "remove"],
    ["merge"], ["split"], ["split-list"], ["extract-list"],
    ["layout"], ["layout", "to-text"], ["layout", "to-gob"], ["layout", "extract"],
    ["layout", "insert"], ["layout", "merge"], ["layout", "merge-gobs"],
    ["mission"], ["mission", "from-layout"], ["mission", "extract"], ["mission", "head"],
    ["place"], ["unplace"], ["fac"], ["fac", "install"], ["fac", "uninstall"],
    ["qc"], ["qc", "add"], ["qc", "remove"], ["qc", "remove-country"],
    ["table"], ["table", "add"], ["table", "remove"], ["lookup"], ["rename"],
    ["xml2apt"], ["apt2xml"],
]


def test_usage(gsl, work, demo):
    fresh_game(work, demo, "game")
    before = tree_digest(os.path.join(work, "game"))
    for args in USAGE_ERRORS:
        expect(gsl, args, 2, b"")
    if tree_digest(os.path.join(work, "game")) != before:
        fail("a usage error changed the game folder")
    for verb in VERBS:
        out = expect(gsl, verb + ["--help"], 0)
        if b"Example:\n  gsl" not in out or b"Usage:" not in out:
            fail("gsl %s --help: no usage or example" % " ".join(verb))
    out = expect(gsl, ["--version"], 0)
    if not out.startswith(b"gsl "):
        fail("--version: %r" % out)


def run_tests(gsl, work, demo, options):
    for test in (test_usage, test_refusals, test_paths, test_writable, test_modes):
        test(gsl, work, demo)


if __name__ == "__main__":
    sys.exit(cli_harness.main(run_tests, "refusals"))
