"""What the gsl program's end-to-end tests share: the program run on copies
of the demo game folder (natively or through a runner such as Wine's), the
checks of its exit status and output, the demo's scenery library as its
maker placed it, and the driver each test script starts with main().

    SCRIPT --work DIR --demo DEMO --gsl PROGRAM [--rsvg RSVG] -- [RUNNER...]

RUNNER (e.g. the Wine runner) starts the program; every path handed to the
program is relative to DIR, which is its working folder."""

import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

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


def directory(lib):
    """(name, offset, length, length2, index) of each entry of a container."""
    count = struct.unpack_from("<I", lib, 12)[0]
    out = []
    for i in range(count):
        offset, length, length2 = struct.unpack_from("<III", lib, 24 + 32 * i)
        name = lib[36 + 32 * i:56 + 32 * i].split(b"\0")[0].decode()
        out.append((name, offset, length, length2, i))
    return out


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


def stop_wine_server(prefix):
    program = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    if not os.path.exists(program):
        program = "/usr/lib/wine/wineserver"
    # The server's folder is under the prefix's folder (cmake/wine-run).
    env = dict(os.environ, WINEPREFIX=prefix, TMPDIR=os.path.dirname(os.path.abspath(prefix)))
    subprocess.run([program, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([program, "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(run_tests, name):
    """Parses the options, runs `run_tests(gsl, work, demo, options)` and
    reports; the exit status for the script."""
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
        run_tests(gsl, work, demo, options)
    finally:
        if options.wine_prefix:
            stop_wine_server(options.wine_prefix)
    if failures:
        print("%d failures" % len(failures), file=sys.stderr)
        return 1
    print("gsl end to end, %s: ok" % name)
    return 0
