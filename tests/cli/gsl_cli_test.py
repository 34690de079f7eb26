#!/usr/bin/env python3
"""The gsl program end to end, on copies of the demo game folder and on
damaged containers made from it: exit status, standard output (exact bytes
where the result is fixed), JSON values, output file bytes, dry runs that
leave every file as it was, and usage errors.

    gsl_cli_test.py --work DIR --demo DEMO --gsl PROGRAM -- [RUNNER...]

RUNNER (e.g. the Wine runner) starts the program; every path handed to the
program is relative to DIR, which is its working folder."""

import argparse
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


# As root, the runs go without the power to override file permissions, so
# that a file or folder without write permission is one for the program too.
AS_USER = (["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"]
           if hasattr(os, "geteuid") and os.geteuid() == 0 else [])


class Gsl:
    def __init__(self, program, runner, work):
        self.program = program
        self.runner = list(runner)
        self.command = AS_USER + self.runner + [program]
        self.work = work
        self.temp = os.path.join(work, "temp")

    def __call__(self, *args):
        return self.run(self.temp, list(args))

    def wine(self):
        return bool(self.runner)

    def use_program_temp(self):
        """Points self.temp at the temporary folder the program really uses
        when run without one of its own: the TEMP given to it natively; under
        Wine the prefix's own (C:\\users\\<user>\\Temp in Wine 8), which Wine
        sets whatever TEMP says. Asked of Wine, through the runner, as the
        program is run (the first run may start the prefix's server)."""
        if not self.wine():
            return
        said = []
        def ask(*args):
            # Files, not pipes, as for the program's runs.
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                subprocess.run(AS_USER + self.runner + list(args), cwd=self.work,
                               stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=300)
                out.seek(0)
                err.seek(0)
                said.append(err.read())
                return out.read().decode(errors="replace").strip()
        windows = ask("cmd", "/c", "echo %TEMP%")
        unix = ask("winepath", "-u", windows)
        if not windows or "%" in windows or not os.path.isdir(unix):
            raise RuntimeError("no temporary folder of the Wine prefix: %r is %r (%r)" %
                               (windows, unix, said))
        self.temp = unix.rstrip("/")

    def temp_left(self):
        """What is in the temporary folder; the library's lock file stays only
        while another process waits for it, and no other process runs."""
        return sorted(os.listdir(self.temp))

    def clear_temp(self):
        """Empties the temporary folder (under Wine the prefix's own, which
        stays in place)."""
        os.makedirs(self.temp, exist_ok=True)
        for name in os.listdir(self.temp):
            path = os.path.join(self.temp, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)

    def run(self, temp, args):
        """Runs gsl with the temporary folder `temp` (TEMP and TMP)."""
        env = dict(os.environ, TEMP=temp, TMP=temp)
        command = self.command + args
        if not self.wine():
            env["TMPDIR"] = temp
        elif temp != self.temp:
            # Wine gives every program of a prefix its own TEMP, whatever the
            # environment says: the program's own is set through cmd.
            windows = "Z:" + os.path.abspath(temp).replace("/", "\\")
            program = "Z:" + self.program.replace("/", "\\")
            command = AS_USER + self.runner + [
                "cmd", "/c", "set TEMP=%s&& set TMP=%s&& %s %s" % (
                    windows, windows, program, " ".join(args))]
        # Files, not pipes: a Wine server that the run starts outlives it
        # and would hold a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(command, cwd=self.work, env=env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=300)
            out.seek(0)
            err.seek(0)
            return done.returncode, out.read(), err.read()


def expect(gsl, args, status, stdout=None, stderr_has=None, temp=None):
    """Runs gsl; checks the status, the exact output when given, and that a
    failure says why in one line while success says nothing on stderr."""
    code, out, err = gsl.run(temp or gsl.temp, list(args))
    where = "gsl " + " ".join(args)
    if code != status:
        fail("%s: exit status %d, not %d (stderr %r)" % (where, code, status, err))
    if stdout is not None and out != stdout:
        fail("%s: stdout\n%r\nnot\n%r" % (where, out, stdout))
    if status == 0 and err:
        fail("%s: stderr on success: %r" % (where, err))
    if status != 0 and args and "check" not in args[:1]:
        if not (err.startswith(b"gsl: ") and err.endswith(b"\n") and err.count(b"\n") == 1):
            fail("%s: stderr is not one line starting with 'gsl: ': %r" % (where, err))
        if status == 1 and out:
            fail("%s: stdout on failure: %r" % (where, out))
    if stderr_has is not None and stderr_has.encode() not in err:
        fail("%s: stderr %r lacks %r" % (where, err, stderr_has))
    return out


def tree_digest(folder):
    """Every file below the folder with the hash of its bytes."""
    digest = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digest[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return digest


def fresh_game(work, demo, name):
    game = os.path.join(work, name)
    shutil.rmtree(game, ignore_errors=True)
    shutil.copytree(demo, game)
    return game


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---- The demo game's scenery library, as its maker placed it ----

DEMO_FACILITIES = [  # tile, id, name, latitude, longitude, heading, altitude (m)
    ("29802.gob", "dm201", "airbase_single_1", 49.50, 1.20, 0.0, 121),
    ("2c00c.gob", "dm301", "airbase_grass_1", 52.30, 4.80, 180.0, 0),
    ("2d3f6.gob", "dm102", "airbase_single_1", 53.20, -2.90, 90.0, 76),
    ("2d3f8.gob", "dm103", "airstrip_grass_2", 53.25, -2.80, 270.0, 94),
    ("2e3ee.gob", "dm104", "radar_chain_1", 54.70, -5.95, 0.0, 182),
    ("2e3ee.gob", "dm105", "harbour_small_1", 54.50, -5.70, 135.0, 0),
    ("2e3f0.gob", "dm101", "airbase_grass_1", 54.80, -5.60, 45.0, 36),
]
# The separator that the program's output uses: its platform's own.
SEP = "/"


def native(path):
    """A path as the program shows it: with its platform's separators."""
    return path.replace("\\", SEP).replace("/", SEP)


def nb(path):
    return native(path).encode()


LIBRARY = "game\\global_layer\\gsl.lib"

LIST_TEXT = (b"NAME                 OFFSET_BYTES LENGTH_BYTES FACILITIES\n"
             b"29802.gob                     608          113 1\n"
             b"2c00c.gob                     736          112 1\n"
             b"2d3f6.gob                     352          113 1\n"
             b"2d3f8.gob                     480          113 1\n"
             b"2e3ee.gob                     864          172 2\n"
             b"2e3f0.gob                     224          112 1\n")

FACILITIES_HEADER = (b"TILE       ID           NAME                      LATITUDE_DEG LONGITUDE_DEG "
                     b"HEADING_DEG ALTITUDE_M\n")


def info_text():
    return (b"file: " + nb(LIBRARY) + b"\n"
            b"file size: 1036\nmagic: BSGIAB3\\x00\nfield at 8: 100\nentry count: 6\n"
            b"data start: 224\ndata end: 1036\nfield at 20: 2560\nunused bytes: 85\n"
            b"  216 to 224 (8 bytes)\n  336 to 352 (16 bytes)\n  465 to 480 (15 bytes)\n"
            b"  593 to 608 (15 bytes)\n  721 to 736 (15 bytes)\n  848 to 864 (16 bytes)\n")


def directory(lib):
    """(name, offset, length, length2, index) of each entry of a container."""
    count = struct.unpack_from("<I", lib, 12)[0]
    out = []
    for i in range(count):
        offset, length, length2 = struct.unpack_from("<III", lib, 24 + 32 * i)
        name = lib[36 + 32 * i:56 + 32 * i].split(b"\0")[0].decode()
        out.append((name, offset, length, length2, i))
    return out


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


def test_dry_runs(gsl, work, demo):
    """Each editing verb as a dry run: the exact report, every file of the
    game folder byte-identical, nothing left in the temporary folder; then
    the same edit for real."""
    write(os.path.join(work, "airbase.fac"),
          b"Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.62500\n"
          b"-5.86250\n0.000000\n0.000000\nCFS3Europe\n")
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
        named = {p for p in before if ("game" + SEP + p.replace(os.sep, SEP)).encode() in out}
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


def file_state(path):
    """What shows that a file was not rewritten: its bytes, inode and time."""
    st = os.stat(path)
    return read(path), st.st_ino, st.st_mtime_ns


def game_state(game):
    return {name: file_state(os.path.join(game, name))
            for name in ("global_layer/gsl.lib", "global_layer/global_layer.csv",
                         "qclocations.xml")}


AIRBASE_FAC = (b"Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.62500\n"
               b"-5.86250\n0.000000\n0.000000\nCFS3Europe\n")

# Values the placement and database verbs refuse as usage errors, each with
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


def stop_wine_server(prefix):
    program = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    if not os.path.exists(program):
        program = "/usr/lib/wine/wineserver"
    # The server's folder is under the prefix's folder (cmake/wine-run).
    env = dict(os.environ, WINEPREFIX=prefix, TMPDIR=os.path.dirname(os.path.abspath(prefix)))
    subprocess.run([program, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([program, "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--gsl", required=True)
    parser.add_argument("--rsvg", default="rsvg-convert")
    parser.add_argument("--wine-prefix", help="the Wine prefix, whose server is stopped at the end")
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    global SEP
    SEP = "\\" if options.runner else "/"
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "temp"))
    gsl = Gsl(os.path.abspath(options.gsl), options.runner, work)
    demo = os.path.abspath(options.demo)
    if options.wine_prefix:
        # The prefix's server serves every run and stays (cmake/wine-run). It
        # is started anew by the first run, as the runs are: as root without
        # the power to override permissions, as they must not have it.
        stop_wine_server(options.wine_prefix)
    try:
        # Nothing may be left where the program writes its scratch files.
        gsl.use_program_temp()
        run_tests(gsl, work, demo, options.rsvg)
    finally:
        if options.wine_prefix:
            stop_wine_server(options.wine_prefix)
    if failures:
        print("%d failures" % len(failures), file=sys.stderr)
        return 1
    print("gsl end to end: ok")
    return 0


def run_tests(gsl, work, demo, rsvg):
    for test in (test_inspection, test_check, test_outputs, test_dry_runs,
                 test_layouts_and_missions, test_usage, test_refusals, test_paths,
                 test_writable, test_modes):
        test(gsl, work, demo)
    test_map(gsl, work, demo, rsvg)


if __name__ == "__main__":
    sys.exit(main())
