#!/usr/bin/env python3
"""The gsl program's editing verbs end to end on copies of the demo game
folder: dry runs that report the exact change and leave every file as it
was, then the same edits for real; the exact bytes of the files the verbs
write; layouts, missions, the list operations and the conversions.

    gsl_cli_edit_test.py --work DIR --demo DEMO --gsl PROGRAM -- [RUNNER...]"""

import json
import os
import shutil
import struct
import sys

import cli_harness
from cli_harness import (AIRBASE_FAC, LIBRARY, directory, expect, fail, fresh_game, nb, read,
                         tree_digest, write)


def test_dry_runs(gsl, work, demo):
    """Each editing verb as a dry run: the exact report, every file of the
    game folder byte-identical, nothing left in the temporary folder; then
    the same edit for real."""
    write(os.path.join(work, "airbase.fac"), AIRBASE_FAC)
    qc = nb("game\\qclocations.xml")
    tarvick_qc = (qc + b": line added: \\x09\\x09<City Name=\"Tarvick\">\n" +
                  qc + b": line added: \\x09\\x09\\x09<Airbase ID=\"kv501\" "
                  b"Lat=\"N54*37'30.0000\" Lon=\"W5*51'45.0000\" Terrain=\"CFS3Europe\" "
                  b"GlobalLayer=\"CFS3Europe1943\"/>\n"
                  + qc + b": line added: \\x09\\x09</City>\n")
    tarvick_row = (nb("game\\global_layer\\global_layer.csv") + b": line added: airbase,triple,1,"
                   b"N54*37'30.0000,W5*51'45.0000,0.000000,0.000000,Tarvick,kv501,,,"
                   b"Great Britain,Tarvick,,,,,,,,no\n")
    cases = [
        (["place", "game", "airbase_triple_1", "kv601", "--lat", "54.62", "--lon", "-5.86",
          "--altitude", "30", "--heading", "270"],
         nb(LIBRARY) + b": entry changed 2e3ee.gob (172 -> 235 bytes)\n"),
        (["unplace", "game", "radar_chain_1", "dm104", "--lat", "54.70", "--lon", "-5.95"],
         nb(LIBRARY) + b": entry changed 2e3ee.gob (172 -> 112 bytes)\n"),
        (["entry", "remove", "game", "2c00c.gob"],
         nb(LIBRARY) + b": entry removed 2c00c.gob (112 bytes)\n"),
        (["fac", "install", "airbase.fac", "game"],
         nb(LIBRARY) + b": entry changed 2e3ee.gob (172 -> 235 bytes)\n"
         + tarvick_row + tarvick_qc),
        (["table", "remove", "game", "dm104"],
         nb("game\\global_layer\\global_layer.csv") + b": line removed: radar,chain,1,"),
        (["qc", "remove", "game", "Vervaux", "dm201"], None),
        (["rename", "game", "dm101", "airbase_grass_2"], None),
        (["merge", LIBRARY, "game"],
         nb(LIBRARY) + b": no entry changed; the file's layout did\n"),
    ]
    for args, report in cases:
        game = fresh_game(work, demo, "game")
        gsl.clear_temp()
        before = tree_digest(game)
        out = expect(gsl, args + ["--dry-run"], 0)
        if report is not None and not out.startswith(report):
            fail("gsl %s --dry-run: report %r, not %r" % (" ".join(args), out, report))
        if not out or (report is None and b"line" not in out and b"entry" not in out):
            fail("gsl %s --dry-run: no report: %r" % (" ".join(args), out))
        if tree_digest(game) != before:
            fail("gsl %s --dry-run changed the game folder" % " ".join(args))
        left = gsl.temp_left()
        if left:
            fail("gsl %s --dry-run left %r in the temporary folder" % (" ".join(args), left))
        # The real edit changes what the dry run said would change.
        expect(gsl, args, 0, b"")
        after = tree_digest(game)
        changed = {p for p in before if before[p] != after.get(p)}
        named = {p for p in before if nb("game/" + p) in out}
        if report != b"nothing would change\n" and changed != named:
            fail("gsl %s: changed %r, the dry run named %r" % (" ".join(args), changed, named))

    # After a real placement the facility is there.
    game = fresh_game(work, demo, "game")
    expect(gsl, ["place", "game", "airbase_triple_1", "kv601", "--lat", "54.62", "--lon",
                 "-5.86", "--altitude", "30", "--heading", "270"], 0, b"")
    placed = [f for f in json.loads(expect(gsl, ["facilities", "game", "--json"], 0))
              if f["id"] == "kv601"]
    if len(placed) != 1 or placed[0]["tile"] != "2e3ee.gob" or placed[0]["altitude"] != 30 \
            or abs(placed[0]["heading"] - 270) > 1e-4:
        fail("place: %r" % placed)
    expect(gsl, ["check", "game"], 0)

    # A record that installs nothing is a failure, not a success.
    write(os.path.join(work, "bad.fac"), b"just one line\n")
    before = tree_digest(game)
    expect(gsl, ["fac", "install", "bad.fac", "game"], 1, stderr_has="bad.fac")
    if tree_digest(game) != before:
        fail("a failed install changed the game folder")

    # An install whose last edit fails (the table holds a zero byte, refused
    # after the library and the quick-combat list were edited) puts back
    # every file: the game folder is as it was, with nothing left in it.
    for verb in ("install", "uninstall"):
        game = fresh_game(work, demo, "game")
        if verb == "uninstall":
            expect(gsl, ["fac", "install", "airbase.fac", "game"], 0, b"")
        table = os.path.join(game, "global_layer", "global_layer.csv")
        write(table, read(table) + b"\0")
        before = tree_digest(game)
        expect(gsl, ["fac", verb, "airbase.fac", "game"], 1, stderr_has="global_layer.csv")
        if tree_digest(game) != before:
            fail("a failed fac %s changed the game folder" % verb)

    # A failing dry run says why, naming the real file, and changes nothing.
    before = tree_digest(game)
    code, _, err = gsl("entry", "remove", "game", "nothere.gob", "--dry-run")
    if code != 1 or b'"nothere.gob"' not in err or b'"' + nb(LIBRARY) + b'"' not in err:
        fail("a failing dry run: status %d, stderr %r" % (code, err))
    if tree_digest(game) != before:
        fail("a failing dry run changed the game folder")


def test_outputs(gsl, work, demo):
    """Verbs that write a new file: its exact bytes."""
    fresh_game(work, demo, "game")
    placeholder = (b"\x02\x00" + b"\0" * 26 + b"\x06\x00bridge\x00\x00" + b"\0" * 6 +
                   b"\xf1\xd8\xff\xff\x00\x00")
    empty = (b"BSGIAB3\0" + struct.pack("<IIII", 100, 1, 114, 2560) +
             struct.pack("<III", 64, 50, 50) + b"0a1b2.gob".ljust(20, b"\0") + b"\0" * 8 +
             placeholder)
    expect(gsl, ["entry", "new", "0a1b2.gob", "empty.gob"], 0, b"")
    if read(os.path.join(work, "empty.gob")) != empty:
        fail("entry new: not the 114-byte empty gob")
    expect(gsl, ["entry", "new", "0a1b2.gob", "dry.gob", "--dry-run"], 0,
           b"dry.gob: new file (114 bytes)\n")
    if os.path.exists(os.path.join(work, "dry.gob")):
        fail("entry new --dry-run wrote its output")

    lib = read(os.path.join(work, "game", "global_layer", "gsl.lib"))
    name, offset, length, _, _ = directory(lib)[0]
    expect(gsl, ["entry", "get", "game", name, "tile.gob"], 0, b"")
    tile = read(os.path.join(work, "tile.gob"))
    want = (b"BSGIAB3\0" + struct.pack("<IIII", 100, 1, 64 + length, 2560) +
            struct.pack("<III", 64, length, length) + name.encode().ljust(20, b"\0") +
            b"\0" * 8 + lib[offset:offset + length])
    if tile != want:
        fail("entry get: not the one-entry gob of %s" % name)
    # A name the library lacks: the routine leaves an empty output, which
    # must neither replace a file of the user's nor be left behind.
    write(os.path.join(work, "mine.gob"), b"the user's own bytes")
    write(os.path.join(work, "missing.txt"), b"absent.gob\r\n")
    for args in (["entry", "get", "game", "absent.gob"],
                 ["extract-list", "missing.txt", "game"]):
        for output, kept in (("mine.gob", b"the user's own bytes"), ("x.gob", None)):
            expect(gsl, args + [output], 1, stderr_has="\"absent.gob\"")
            path = os.path.join(work, output)
            if (read(path) if os.path.exists(path) else None) != kept:
                fail("gsl %s %s: a failure changed or left the output" % (" ".join(args), output))
    # A list with no name of ten characters extracts nothing, and says so.
    write(os.path.join(work, "short.txt"), b"2e3ee.gob\r\n")
    expect(gsl, ["extract-list", "short.txt", "game", "y.gob"], 1, stderr_has='"short.txt"')

    # Removing an entry and adding it back gives the same entries.
    expect(gsl, ["entry", "remove", "game", name], 0, b"")
    expect(gsl, ["entry", "add", "tile.gob", "game"], 0, b"")
    listed = json.loads(expect(gsl, ["list", "game", "--json"], 0))
    if [e["name"] for e in listed] != [e[0] for e in directory(lib)]:
        fail("remove and add back: %r" % listed)
    expect(gsl, ["entry", "add", "tile.gob", "game"], 1)  # already there
    expect(gsl, ["check", "game"], 0)


def names(gsl, container):
    return [e["name"] for e in json.loads(expect(gsl, ["list", container, "--json"], 0))]


def test_layouts_and_missions(gsl, work, demo):
    """Layout text, layout gobs, missions, the list operations and the
    conversions, each verb on files of its own kind."""
    folder = os.path.join(work, "layouts")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    tower = b"V1.0,N54 37.5000,W5 51.7500\r\ntower,0.0,0.0,90.0\r\n"
    write(os.path.join(folder, "tower.lay"), tower)
    at = lambda name: "layouts/" + name
    expect(gsl, ["layout", "to-gob", at("tower.lay"), at("tower.gob")], 0, b"")
    if names(gsl, at("tower.gob")) != ["2e4fbc.gob"]:
        fail("layout to-gob: not a gob named after the tower's tile")
    expect(gsl, ["layout", "to-text", at("tower.gob"), at("back.lay")], 0, b"")
    if read(os.path.join(folder, "back.lay")) != tower:
        fail("layout to-text does not give the layout text back")
    # Two layouts: one text, and one gob, of both towers.
    both = tower + b"tower,0.0,0.0,90.0\r\n"
    expect(gsl, ["layout", "merge", at("tower.lay"), at("tower.lay"), at("both.lay")], 0, b"")
    if read(os.path.join(folder, "both.lay")) != both:
        fail("layout merge: %r" % read(os.path.join(folder, "both.lay")))
    for args in (["layout", "to-gob", at("tower.lay"), at("tower.lay"), at("both.gob")],
                 ["layout", "merge-gobs", at("tower.gob"), at("tower.gob"), at("both.gob")]):
        expect(gsl, args, 0, b"")
        expect(gsl, ["layout", "to-text", at("both.gob"), at("both2.lay")], 0, b"")
        if read(os.path.join(folder, "both2.lay")) != both:
            fail("gsl %s: not both towers" % " ".join(args))
    # Into a container and out again.
    expect(gsl, ["entry", "new", "00000a.gob", at("lib.gob")], 0, b"")
    expect(gsl, ["layout", "insert", at("tower.lay"), at("lib.gob")], 0, b"")
    if names(gsl, at("lib.gob")) != ["00000a.gob", "2e4fbc.gob"]:
        fail("layout insert: %r" % names(gsl, at("lib.gob")))
    expect(gsl, ["layout", "extract", at("lib.gob"), "2e4fbc.gob", at("out.lay")], 0, b"")
    if read(os.path.join(folder, "out.lay")) != tower:
        fail("layout extract does not give the layout text back")
    # The mission of the layout, from its text and from the container alike.
    expect(gsl, ["mission", "from-layout", at("tower.lay"), at("a.mis"), "--title", "Raid"], 0)
    expect(gsl, ["mission", "extract", at("lib.gob"), "2e4fbc.gob", at("b.mis"), "-t", "Raid"], 0)
    expect(gsl, ["mission", "head", at("lib.gob"), "2e4fbc.gob", at("h.mis"), "-t", "Raid",
                 "--layer", "Layer9"], 0)
    mission, head = read(os.path.join(folder, "a.mis")), read(os.path.join(folder, "h.mis"))
    if mission != read(os.path.join(folder, "b.mis")) or b"[unit.0]" not in mission:
        fail("mission from-layout and mission extract differ")
    if b"scenery_layer=Layer9\r\n" not in head:
        fail("mission head: no scenery layer")

    # The list operations, on names of ten characters.
    write(os.path.join(folder, "names.txt"), b"00000a.gob\r\n")
    expect(gsl, ["extract-list", at("names.txt"), at("lib.gob"), at("part.lib")], 0, b"")
    if names(gsl, at("part.lib")) != ["00000a.gob"]:
        fail("extract-list: %r" % names(gsl, at("part.lib")))
    expect(gsl, ["split", at("part.lib"), at("lib.gob"), "-n"], 0,
           nb(at("lib.gob")) + b": entry removed 00000a.gob (50 bytes)\n")
    expect(gsl, ["split-list", at("names.txt"), at("lib.gob")], 0, b"")
    if names(gsl, at("lib.gob")) != ["2e4fbc.gob"]:
        fail("split-list: %r" % names(gsl, at("lib.gob")))
    expect(gsl, ["merge", at("part.lib"), at("lib.gob")], 0, b"")
    if names(gsl, at("lib.gob")) != ["00000a.gob", "2e4fbc.gob"]:
        fail("merge: %r" % names(gsl, at("lib.gob")))
    expect(gsl, ["split", at("part.lib"), at("lib.gob")], 0, b"")
    if names(gsl, at("lib.gob")) != ["2e4fbc.gob"]:
        fail("split: %r" % names(gsl, at("lib.gob")))

    # APT to XML and back: the second XML is the first.
    for name in ("port_skovby_1.apt", "port_skovby_1.aptX"):
        apt = os.path.join(os.path.dirname(demo), "packages", "skovby", name)
        if os.path.exists(apt):
            shutil.copy(apt, folder)
    if os.path.exists(os.path.join(folder, "port_skovby_1.apt")):
        expect(gsl, ["apt2xml", at("port_skovby_1.apt"), at("one.xml")], 0, b"")
        expect(gsl, ["xml2apt", at("one.xml"), at("two.apt"), "--dry-run"], 0)
        if os.path.exists(os.path.join(folder, "two.apt")):
            fail("xml2apt --dry-run wrote its output")
        expect(gsl, ["xml2apt", at("one.xml"), at("two.apt")], 0, b"")
        expect(gsl, ["apt2xml", at("two.apt"), at("two.xml")], 0, b"")
        if read(os.path.join(folder, "one.xml")) != read(os.path.join(folder, "two.xml")):
            fail("APT to XML to APT to XML does not come back")
    else:
        fail("no demo APT file at %s" % os.path.dirname(demo))


def run_tests(gsl, work, demo, options):
    for test in (test_outputs, test_dry_runs, test_layouts_and_missions):
        test(gsl, work, demo)


if __name__ == "__main__":
    sys.exit(cli_harness.main(run_tests, "editing verbs"))
