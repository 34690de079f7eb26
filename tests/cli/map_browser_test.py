#!/usr/bin/env python3
"""gsl map in a real browser: a game folder with the game's facilities, two
installed packages and a dense cluster of facilities is drawn as SVG and as
an HTML page; headless Chromium loads both (through its DevTools protocol on
a pipe) and the test checks what a modder sees: the legend with every owner,
labels whose boxes never meet, a title as the path was given, and on the
page the search box, the tooltip, zoom and pan, with nothing loaded from
outside. rsvg-convert renders the SVG as well.

    map_browser_test.py --work DIR --demo DEMO --packages PACKAGES --gsl PROGRAM
                        --chromium CHROMIUM --rsvg RSVG"""

import argparse
import base64
import json
import math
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


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if done.returncode != 0:
        fail("%s: status %d, %r" % (" ".join(command), done.returncode, done.stderr))
    return done.stdout


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def fac(country, city, display, fid, name, lat, lon):
    return ("%s\n%s\n%s\n%s\n\n%s\n0\n0\n%.5f\n%.5f\n0\n0.000000\nCFS3Europe\n"
            % (country, city, display, fid, name, lat, lon)).encode()


def cluster_package(folder, count):
    """A package of `count` facilities within a few kilometres."""
    os.makedirs(folder)
    write(os.path.join(folder, "package.ini"),
          b"[package]\nname = Cluster\nversion = 1.0\ndescription = A dense cluster\n"
          b"check_id = cl100\n")
    ids = []
    for i in range(count):
        # A spiral around one point: every label competes with its neighbours.
        angle = i * 2.4
        radius = 0.004 * math.sqrt(i)
        fid = "cl%d" % (100 + i)
        ids.append(fid)
        write(os.path.join(folder, "f%02d.fac" % i),
              fac("Cluster Land", "Cluster", "Site %d" % i, fid,
                  "airbase_grass_%d" % (i % 3 + 1), 54.62 + radius * math.sin(angle),
                  -5.86 + radius * math.cos(angle)))
    return ids


class Browser:
    """Headless Chromium driven through the DevTools protocol on a pipe."""

    def __init__(self, chromium, work):
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=work)
        command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--user-data-dir=" + self.profile,
                   "--remote-debugging-pipe", "--window-size=1400,1000", "about:blank"]
        # Chromium refuses to start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def pipes():  # the protocol's pipe: commands on 3, replies on 4
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.log = open(os.path.join(work, "chromium.log"), "wb")
        self.process = subprocess.Popen(command, preexec_fn=pipes, pass_fds=(3, 4),
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []
        targets = self.send("Target.getTargets")["targetInfos"]
        page = [t for t in targets if t["type"] == "page"][0]
        self.session = self.send("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True})["sessionId"]
        self.send("Page.enable", session=True)
        self.send("Runtime.enable", session=True)

    def _message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed its pipe; see chromium.log")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def send(self, method, params=None, session=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method):
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method:
                    del self.events[i]
                    return event
            self.events.append(self._message())

    def open(self, path):
        self.events = []
        self.send("Page.navigate", {"url": "file://" + os.path.abspath(path)}, session=True)
        self.wait_for("Page.loadEventFired")

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True,
                            "awaitPromise": True}, session=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression[:60], result["exceptionDetails"]))
        return result["result"].get("value")

    def mouse(self, kind, x, y, **more):
        params = {"type": kind, "x": x, "y": y}
        params.update(more)
        self.send("Input.dispatchMouseEvent", params, session=True)

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"}, session=True)["data"]
        write(path, base64.b64decode(data))

    def close(self):
        try:
            self.send("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


# The boxes of the labels shown, of the marks and of the legend's entries,
# as the browser lays them out.
LAYOUT = """(() => {
  const box = e => { const r = e.getBoundingClientRect();
                     return [r.left, r.top, r.right, r.bottom]; };
  return {
    leaders: document.querySelectorAll('line.leader').length,
    note: (document.querySelector('#legend .note') || {textContent: ''}).textContent,
    labels: Array.from(document.querySelectorAll('text.label')).map(e =>
        ({id: e.getAttribute('data-for'), text: e.textContent, box: box(e)})),
    marks: Array.from(document.querySelectorAll('.facility')).map(e =>
        ({id: e.getAttribute('data-id'), owner: e.getAttribute('data-owner')})),
    legend: Array.from(document.querySelectorAll('#legend .entry')).map(e => e.textContent),
    title: document.querySelector('#title').textContent,
  };
})()"""


def check_layout(layout, where, expected_ids, owners):
    labels = layout["labels"]
    for i in range(len(labels)):
        a = labels[i]["box"]
        for j in range(i + 1, len(labels)):
            b = labels[j]["box"]
            if a[0] < b[2] - 0.01 and b[0] < a[2] - 0.01 and a[1] < b[3] - 0.01 and \
                    b[1] < a[3] - 0.01:
                fail("%s: the labels %r and %r overlap: %r %r"
                     % (where, labels[i]["text"], labels[j]["text"], a, b))
    ids = sorted(m["id"] for m in layout["marks"])
    if ids != sorted(expected_ids):
        fail("%s: the marks are %r" % (where, ids))
    # Every facility away from the cluster has its label; of the cluster,
    # whose marks stand on one spot at this scale, some do, with leader
    # lines, and the legend counts the rest, whose labels are their tooltips.
    labelled = {label["id"] for label in labels}
    missing = [i for i in expected_ids if not i.startswith("cl") and i not in labelled]
    if missing:
        fail("%s: no label for %r" % (where, missing))
    hidden = len(expected_ids) - len(labels)
    if len(labelled) != len(labels) or not 6 <= len(labels) - (len(expected_ids) - 36):
        fail("%s: %d labels shown, of %r" % (where, len(labels), sorted(labelled)))
    if layout["leaders"] < 3:
        fail("%s: %d leader lines" % (where, layout["leaders"]))
    if hidden and not layout["note"].startswith("%d labels" % hidden):
        fail("%s: %d labels hidden, the legend says %r" % (where, hidden, layout["note"]))
    for owner, count in owners.items():
        if not any(e.startswith(owner) and e.endswith("(%d)" % count) for e in layout["legend"]):
            fail("%s: the legend %r has no entry %s (%d)" % (where, layout["legend"], owner, count))
    marks_of = {}
    for m in layout["marks"]:
        marks_of[m["owner"]] = marks_of.get(m["owner"], 0) + 1
    if marks_of != owners:
        fail("%s: the marks' owners are %r, not %r" % (where, marks_of, owners))


def png_colours(convert, png):
    out = subprocess.run([convert, png, "-unique-colors", "txt:-"], stdout=subprocess.PIPE)
    return out.stdout.decode().lower()


def main():
    parser = argparse.ArgumentParser()
    for name in ("--work", "--demo", "--packages", "--gsl", "--chromium", "--rsvg"):
        parser.add_argument(name, required=True)
    parser.add_argument("--convert", default="convert")
    options = parser.parse_args()
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    gsl = os.path.abspath(options.gsl)
    os.environ["TEMP"] = os.environ["TMP"] = os.environ["TMPDIR"] = work

    # The game, the demo package and a dense cluster.
    shutil.copytree(options.demo, os.path.join(work, "game"))
    shutil.copytree(os.path.join(options.packages, "skovby"), os.path.join(work, "skovby"))
    cluster = cluster_package(os.path.join(work, "cluster"), 36)
    run([gsl, "package", "install", "skovby", "game"], work)
    run([gsl, "package", "install", "cluster", "game"], work)
    listed = json.loads(run([gsl, "facilities", "game", "--json"], work))
    expected_ids = [f["id"] for f in listed]
    owners = {"the game": len(expected_ids) - len(cluster) - 2, "Skovby 0.3": 2,
              "Cluster 1.0": len(cluster)}

    run([gsl, "map", "game", "-o", "map.svg"], work)
    run([gsl, "map", "game", "-o", "map.html", "--html"], work)
    svg = os.path.join(work, "map.svg")
    html = os.path.join(work, "map.html")
    try:
        ElementTree.parse(svg)
    except ElementTree.ParseError as error:
        fail("map.svg is not XML: %s" % error)
    page = open(html, "rb").read()
    # Self-contained: nothing to fetch (the SVG namespace is a name only).
    for needle in (b"src=", b"href=", b"@import", b"url(", b"fetch(", b"XMLHttpRequest"):
        if needle in page:
            fail("map.html refers to something outside: %r" % needle)

    # rsvg-convert renders the drawing, in the owners' colours.
    png = os.path.join(work, "map-rsvg.png")
    if subprocess.run([options.rsvg, "-o", png, svg]).returncode != 0:
        fail("rsvg-convert cannot render map.svg")
    else:
        data = open(png, "rb").read()
        width, height = struct.unpack(">II", data[16:24])
        colours = png_colours(options.convert, png)
        if data[:8] != b"\x89PNG\r\n\x1a\n" or width < 600 or height < 400:
            fail("map-rsvg.png: %dx%d" % (width, height))
        for colour in ("#d62728", "#1f77b4", "#2ca02c", "#3a6ea5"):
            if colour not in colours:
                fail("map-rsvg.png has no %s" % colour)

    browser = Browser(options.chromium, work)
    try:
        for name, path in (("map.svg", svg), ("map.html", html)):
            browser.open(path)
            layout = browser.evaluate(LAYOUT)
            check_layout(layout, name, expected_ids, owners)
            want = "Scenery library game%sglobal_layer%sgsl.lib" % (os.sep, os.sep)
            if layout["title"] != want:
                fail("%s: the title is %r, not %r" % (name, layout["title"], want))
            shot = os.path.join(work, name.replace(".", "-") + ".png")
            browser.screenshot(shot)
            if "#2ca02c" not in png_colours(options.convert, shot):
                fail("%s: the screenshot shows no mark of the cluster's colour" % name)

        # The page: nothing loaded but the page itself.
        browser.open(html)
        loaded = browser.evaluate(
            "performance.getEntriesByType('resource').map(e => e.name)")
        if loaded:
            fail("map.html loaded %r" % loaded)
        # Search: the Skovby facilities by their IDs' start, then by a name.
        for query, count in (("dk60", 2), ("port_skovby", 1), ("zzz", 0), ("CL1", len(cluster))):
            found = browser.evaluate(
                "(() => { const s = document.getElementById('search'); s.value = %s;"
                " s.dispatchEvent(new Event('input')); return [document.querySelectorAll("
                "'.facility.match').length, document.getElementById('found').textContent]; })()"
                % json.dumps(query))
            if found[0] != count or (count and not found[1].startswith(str(count))):
                fail("search %r: %r, not %d" % (query, found, count))
        browser.evaluate("(() => { const s = document.getElementById('search'); s.value = '';"
                         " s.dispatchEvent(new Event('input')); })()")
        # The tooltip of a mark under the pointer.
        where = browser.evaluate(
            "(() => { const r = document.querySelector('.facility[data-id=\"dm101\"] circle')"
            ".getBoundingClientRect(); return [(r.left + r.right) / 2, (r.top + r.bottom) / 2]; })()")
        browser.mouse("mouseMoved", where[0], where[1])
        tip = browser.evaluate("[document.getElementById('tip').hidden,"
                               " document.getElementById('tip').textContent]")
        for part in ("ID: dm101", "Name: airbase_grass_1", "Tile: 2e3f0.gob",
                     "Position: 54.800000\u00b0 N, 5.600000\u00b0 W", "Placed by: the game"):
            if tip[0] or part not in tip[1]:
                fail("the tooltip of dm101 is %r, without %r" % (tip, part))
        browser.mouse("mouseMoved", 5, 5)
        # Zoom in with the wheel, then drag to pan; the button shows all again.
        view = "document.querySelector('#map svg').getAttribute('viewBox').split(' ').map(Number)"
        home = browser.evaluate(view)
        browser.mouse("mouseWheel", where[0], where[1], deltaX=0, deltaY=-240)
        zoomed = browser.evaluate(view)
        if not zoomed[2] < home[2] * 0.9:
            fail("the wheel did not zoom in: %r then %r" % (home, zoomed))
        browser.mouse("mousePressed", 700, 500, button="left", clickCount=1)
        browser.mouse("mouseMoved", 600, 450, button="left")
        browser.mouse("mouseReleased", 600, 450, button="left", clickCount=1)
        panned = browser.evaluate(view)
        if not (panned[0] > zoomed[0] and panned[1] > zoomed[1]):
            fail("dragging did not pan: %r then %r" % (zoomed, panned))
        browser.evaluate("document.getElementById('reset').click()")
        if browser.evaluate(view) != home:
            fail("the whole map is not shown again")
        browser.evaluate("document.getElementById('zoom-in').click()")
        if not browser.evaluate(view)[2] < home[2]:
            fail("the + button did not zoom in")
    finally:
        browser.close()

    if failures:
        print("%d failures" % len(failures), file=sys.stderr)
        return 1
    print("gsl map in a browser: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
