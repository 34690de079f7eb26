#!/usr/bin/env python3
"""The gsl program's reading verbs end to end on the demo game folder and on
damaged containers made from it: list, info, facilities, lookup, check and
map, with their exact output and JSON values.

    gsl_cli_read_test.py --work DIR --demo DEMO --gsl PROGRAM --rsvg RSVG -- [RUNNER...]"""

import json
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import cli_harness
from cli_harness import (DEMO_FACILITIES, LIBRARY, LIST_TEXT, directory, expect, fail, fresh_game,
                         native, nb, read, write)


FACILITIES_HEADER = (b"TILE       ID           NAME                      LATITUDE_DEG LONGITUDE_DEG "
                     b"HEADING_DEG ALTITUDE_M\n")


def info_text():
    return (b"file: " + nb(LIBRARY) + b"\n"
            b"file size: 1036\nmagic: BSGIAB3\\x00\nfield at 8: 100\nentry count: 6\n"
            b"data start: 224\ndata end: 1036\nfield at 20: 2560\nunused bytes: 85\n"
            b"  216 to 224 (8 bytes)\n  336 to 352 (16 bytes)\n  465 to 480 (15 bytes)\n"
            b"  593 to 608 (15 bytes)\n  721 to 736 (15 bytes)\n  848 to 864 (16 bytes)\n")


def test_inspection(gsl, work, demo):
    fresh_game(work, demo, "game")
    expect(gsl, ["list", "game"], 0, LIST_TEXT)
    expect(gsl, ["list", LIBRARY], 0, LIST_TEXT)  # the file itself
    # An absolute path that starts with a slash is a path on every platform.
    absolute = json.loads(expect(gsl, ["list", os.path.join(work, "game"), "--json"], 0))
    if len(absolute) != 6:
        fail("list of an absolute path: %r" % absolute)
    expect(gsl, ["info", "game"], 0, info_text())
    expect(gsl, ["check", "game"], 0, nb(LIBRARY) + b": ok\n")
    out = expect(gsl, ["facilities", "game"], 0)
    if not out.startswith(FACILITIES_HEADER):
        fail("facilities: the header is %r" % out.split(b"\n")[0])

    lib = read(os.path.join(work, "game", "global_layer", "gsl.lib"))
    listed = json.loads(expect(gsl, ["list", "game", "--json"], 0))
    expected = [{"name": n, "offset": o, "length": l,
                 "facilities": sum(1 for f in DEMO_FACILITIES if f[0] == n)}
                for n, o, l, _, _ in directory(lib)]
    if listed != expected:
        fail("list --json: %r, not %r" % (listed, expected))

    facilities = json.loads(expect(gsl, ["facilities", "game", "--json"], 0))
    if len(facilities) != len(DEMO_FACILITIES):
        fail("facilities --json: %d records, not %d" % (len(facilities), len(DEMO_FACILITIES)))
    for got, want in zip(facilities, DEMO_FACILITIES):
        keys = ["tile", "id", "name", "latitude", "longitude", "heading", "altitude"]
        if list(got.keys()) != ["tile", "name", "id", "latitude", "longitude", "heading",
                                "altitude"]:
            fail("facilities --json keys: %r" % list(got.keys()))
        for key, value in zip(keys, want):
            ok = abs(got[key] - value) < 1e-4 if isinstance(value, float) else got[key] == value
            if not ok:
                fail("facilities --json %s: %s is %r, not %r" % (want[1], key, got[key], value))

    info = json.loads(expect(gsl, ["info", "game", "--json"], 0))
    want = {"file_size": len(lib), "entry_count": 6, "data_end": 1036, "field_8": 100,
            "field_20": 2560, "unused_bytes": 85, "magic_ok": True}
    for key, value in want.items():
        if info.get(key) != value:
            fail("info --json: %s is %r, not %r" % (key, info.get(key), value))
    checked = json.loads(expect(gsl, ["check", "game", "--json"], 0))
    if checked != {"ok": True, "problems": []}:
        fail("check --json on the demo: %r" % checked)

    # Facility names and the ID lookup.
    expect(gsl, ["lookup", "game", "dm103"], 0, b"airstrip_grass_2\n")
    expect(gsl, ["lookup", "game", "zz999"], 1, stderr_has="zz999")
    expect(gsl, ["list", "missing"], 1, stderr_has='"missing"')


def damaged_libraries(lib):
    """(label, bytes, expected kind, kinds that may follow from it)."""
    entries = {e[0]: e for e in directory(lib)}
    consequences = {"bad_record", "no_end_marker", "data_after_end_marker",
                    "duplicate_facility_id"}

    def patched(offset, data, base=lib):
        return base[:offset] + data + base[offset + len(data):]

    def u32(value):
        return struct.pack("<I", value)

    def entry_field(name, field):  # field 0 offset, 1 length, 2 second length
        return 24 + 32 * entries[name][4] + 4 * field

    first = entries["2e3f0.gob"]  # data at 224, the first block
    last = entries["2e3ee.gob"]  # data at 864, the last block
    middle = entries["2d3f6.gob"]  # data at 352, padding after it
    record = first[1]  # the placeholder record of the first tile
    both = lambda name, value: patched(entry_field(name, 1), u32(value) + u32(value))
    return [
        ("bad magic", patched(0, b"X"), "bad_magic", set()),
        ("short header", lib[:10], "short_header", set()),
        ("count past the file", patched(12, u32(1000)), "directory_past_file",
         {"directory_past_data_start", "unsorted_names", "duplicate_name", "entry_past_file",
          "entry_past_data_end", "misaligned_data", "lengths_differ", "overlapping_data",
          "name_unterminated"} | consequences),
        ("names out of order", patched(36 + 1, b"f"), "unsorted_names", consequences),
        ("duplicate name", patched(36 + 32, lib[36:56]), "duplicate_name", consequences),
        ("unterminated name", patched(36 + 32 * 5, b"z" * 20), "name_unterminated", set()),
        ("misaligned data", patched(entry_field("2e3f0.gob", 0), u32(224 + 4)),
         "misaligned_data", consequences | {"overlapping_data"}),
        ("data in the directory", patched(entry_field("2e3f0.gob", 0), u32(64)),
         "directory_past_data_start", consequences),
        ("entry past the file", both("2e3ee.gob", last[2] + 100), "entry_past_file", set()),
        ("entry past the data end", patched(16, u32(1036 - 10)), "entry_past_data_end", set()),
        ("data end past the file", patched(16, u32(2000)), "data_end_past_file", set()),
        ("lengths differ", patched(entry_field("2e3f0.gob", 2), u32(first[2] + 1)),
         "lengths_differ", set()),
        ("overlapping data", patched(entry_field("2d3f8.gob", 0), u32(middle[1] + 32)),
         "overlapping_data", consequences),
        ("unknown record tag", patched(record, b"\x07"), "bad_record", set()),
        ("no end marker", both("2d3f6.gob", middle[2] - 2), "no_end_marker", set()),
        ("data after the end marker", both("2d3f6.gob", middle[2] + 2),
         "data_after_end_marker", set()),
        ("facility ID placed twice", lib.replace(b"dm102", b"dm101"), "duplicate_facility_id",
         set()),
    ]


def test_check(gsl, work, demo):
    lib = read(os.path.join(demo, "global_layer", "gsl.lib"))
    folder = os.path.join(work, "damaged")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    paths = []
    for i, (label, data, kind, may_follow) in enumerate(damaged_libraries(lib)):
        path = "damaged/%02d.lib" % i
        write(os.path.join(work, path), data)
        paths.append(path)
        out = expect(gsl, ["check", path, "--json"], 1)
        try:
            result = json.loads(out)
        except ValueError:
            fail("check --json on %s: not JSON: %r" % (label, out))
            continue
        kinds = {p["kind"] for p in result["problems"]}
        if result["ok"] or kind not in kinds:
            fail("check on %s: %r lacks %s" % (label, kinds, kind))
        if kinds - {kind} - may_follow:
            fail("check on %s: unexpected problems %r" % (label, kinds - {kind} - may_follow))
        if any(p["file"] != path for p in result["problems"]):
            fail("check on %s: a problem names another file" % label)
        # Text: one line per problem, each naming the file.
        code, text, _ = gsl("check", path)
        lines = text.decode(errors="replace").splitlines()
        if code != 1 or len(lines) != len(result["problems"]) or not all(
                line.startswith(native(path) + ": ") for line in lines):
            fail("check %s: status %d, lines %r" % (label, code, lines))
    # A name with bytes that are not text is shown escaped once, as list shows it.
    i = lib.find(b"2e3ee.gob")
    write(os.path.join(work, "damaged", "odd.lib"), lib[:i] + b"ab\x01\\c.gob" + lib[i + 9:])
    listed = expect(gsl, ["list", "damaged/odd.lib"], 0)
    out = expect(gsl, ["check", "damaged/odd.lib"], 1)
    if b"ab\\x01\\\\c.gob " not in listed or b" ab\\x01\\\\c.gob, out of order" not in out:
        fail("check of an odd name: %r (list shows %r)" % (out, listed))

    # Several files at once: the good one passes, every damaged one is listed.
    out = expect(gsl, ["check", "game"] + paths[:3], 1)
    text = out.decode()
    if native(LIBRARY) + ": ok" not in text or not all(native(p) in text for p in paths[:3]):
        fail("check of several files: %r" % text)


def test_map(gsl, work, demo, rsvg):
    fresh_game(work, demo, "game")
    expect(gsl, ["map", "game", "-o", "map.svg"], 0, b"")
    svg = os.path.join(work, "map.svg")
    try:
        root = ElementTree.parse(svg).getroot()
    except ElementTree.ParseError as error:
        fail("map.svg is not XML: %s" % error)
        return
    ns = "{http://www.w3.org/2000/svg}"
    marks = [g for g in root.iter(ns + "g") if g.get("class") == "facility"]
    texts = "".join(t.text or "" for t in root.iter(ns + "text"))
    if sorted(g.get("data-id") for g in marks) != sorted(f[1] for f in DEMO_FACILITIES):
        fail("map.svg: facility marks %r" % [g.get("data-id") for g in marks])
    for _, fid, name, *_ in DEMO_FACILITIES:
        if fid + " " + name not in texts:
            fail("map.svg: no label %s %s" % (fid, name))
    if "km" not in texts or "tile gob (6)" not in texts or "the game (7)" not in texts:
        fail("map.svg: no scale or legend")
    # The title names the library as the output shows paths: one separator
    # between folders, never two.
    title = [t.text for t in root.iter(ns + "text") if t.get("id") == "title"]
    if title != ["Scenery library " + native(LIBRARY)]:
        fail("map.svg: the title is %r" % title)
    expect(gsl, ["map", "game", "-o", "map.html", "--html"], 0, b"")
    page = read(os.path.join(work, "map.html"))
    if not page.startswith(b"<!DOCTYPE html>") or b'id="search"' not in page or \
            b"<script>" not in page or b"src=" in page:
        fail("map.html is not the self-contained page")
    png = os.path.join(work, "map.png")
    if subprocess.run([rsvg, "-o", png, svg]).returncode != 0:
        fail("rsvg-convert cannot render map.svg")
        return
    data = read(png)
    width, height = struct.unpack(">II", data[16:24])
    if data[:8] != b"\x89PNG\r\n\x1a\n" or width < 200 or height < 200:
        fail("map.png: %dx%d" % (width, height))
    # The picture is not blank: it has the marks' red and the tiles' blue.
    colours = subprocess.run(["convert", png, "-unique-colors", "txt:-"],
                             stdout=subprocess.PIPE).stdout.decode().lower()
    for colour in ("#d62728", "#3a6ea5"):
        if colour not in colours:
            fail("map.png has no %s" % colour)
    expect(gsl, ["map", "game"], 2)  # -o is required


def run_tests(gsl, work, demo, options):
    for test in (test_inspection, test_check):
        test(gsl, work, demo)
    test_map(gsl, work, demo, options.rsvg)


if __name__ == "__main__":
    sys.exit(cli_harness.main(run_tests, "reading verbs"))
