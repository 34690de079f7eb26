#!/usr/bin/env python3
"""Checks the structure of the source tree against its build; run by
./build.sh test after the native build is configured.

  check_structure.py SOURCE_ROOT BUILD/targets.tsv...

Lists every violation of these rules and exits 1 when there is one:
  - every target links only libraries that its sources' includes need (or
    that give a program without one its main()), and
    links (directly or through the libraries it links) every folder whose
    headers its own sources include;
  - the folders' include graph has no cycle;
  - gsl/internal/ is private: outside gsl/ only the tests (tests/) include
    it, and the C++ interface gsl/toolkit/ never does;
  - no source file (.cpp .h .c .py .sh .cmake) is longer than 600 lines.
The targets come from targets.tsv, which the configure step writes
(cmake/targets_manifest.cmake): the sources and the direct links of each.
Give one for each build whose targets differ (native, fuzz, Windows).
"""
import os
import re
import subprocess
import sys

MAX_LINES = 600
MAIN = re.compile(r"^\s*int\s+main\s*\(", re.M)
SOURCE_EXTENSIONS = (".cpp", ".h", ".c", ".py", ".sh", ".cmake")
C_EXTENSIONS = (".cpp", ".h", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
OBJECTS = re.compile(r"^\$<TARGET_OBJECTS:([^>]+)>$")
LIBRARY_TYPES = ("STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY")


def project_files(root):
    """The files of the tree that git knows or would add, relative to root."""
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
            check=True, capture_output=True).stdout.decode()
        files = [f for f in out.split("\0") if f and os.path.isfile(os.path.join(root, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for top, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build"]
            files += [os.path.relpath(os.path.join(top, n), root) for n in names]
    return sorted(f.replace(os.sep, "/") for f in files)


def component(path):
    """The folder a file belongs to; the library's interface and private
    headers belong to the library's folder, gsl/."""
    folder = os.path.dirname(path)
    if folder.startswith("gsl/"):
        return "gsl"
    return folder or "."


class Includes:
    """The project files that each C/C++ file includes."""

    def __init__(self, root, files):
        self.root = root
        self.files = set(files)
        self.cache = {}

    def of(self, path):
        if path not in self.cache:
            try:
                with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError:
                text = ""
            found = []
            for name in INCLUDE.findall(text):
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                for candidate in (name, beside.replace(os.sep, "/")):
                    if candidate in self.files:
                        found.append(candidate)
                        break
            self.cache[path] = found
        return self.cache[path]


def read_targets(manifest, root):
    targets = {}
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            name, kind, folder, sources, links = fields
            targets[name] = {
                "type": kind,
                "folder": folder,
                "sources": [s for s in sources.split(";") if s],
                "links": [l for l in links.split(";") if l],
            }
    return targets


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    files = project_files(root)
    includes = Includes(root, files)
    problems = []
    checked = set()
    for manifest in argv[2:]:
        build = os.path.basename(os.path.dirname(os.path.abspath(manifest)))
        for p in check_targets(root, read_targets(manifest, root), includes):
            if p not in checked:
                checked.add(p)
                problems.append(f"{p} ({build} build)")
    problems += check_files(root, files, includes)
    for p in problems:
        print("structure: " + p, file=sys.stderr)
    if problems:
        print(f"structure: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"structure: the targets of {len(argv) - 2} build(s) and {len(files)} files checked, "
          "no problem")
    return 0


def check_targets(root, targets, includes):
    """The problems of the targets of one build."""
    problems = []

    # Each target's own sources (relative to root), with the objects it takes
    # from object libraries.
    def sources_of(name, seen=()):
        t = targets[name]
        own, taken = [], set()
        for s in t["sources"]:
            m = OBJECTS.match(s)
            if m and m.group(1) in targets and m.group(1) not in seen:
                taken.add(m.group(1))
                more, more_taken = sources_of(m.group(1), seen + (name,))
                own += more
                taken |= more_taken
                continue
            path = s if os.path.isabs(s) else os.path.join(t["folder"], s)
            rel = os.path.relpath(os.path.normpath(path), root).replace(os.sep, "/")
            if not rel.startswith("../") and rel in includes.files:
                own.append(rel)
        return own, taken

    def defines_main(paths):
        for p in paths:
            with open(os.path.join(root, p), encoding="utf-8", errors="replace") as f:
                if MAIN.search(f.read()):
                    return True
        return False

    info = {}
    for name in targets:
        own, taken = sources_of(name)
        info[name] = {"sources": own, "taken": taken,
                      "components": {component(s) for s in own},
                      "main": defines_main(own)}

    # The folders each library builds, for the libraries that a target links.
    provides = {name: info[name]["components"] for name in targets
                if targets[name]["type"] in LIBRARY_TYPES}

    def link_closure(name):
        seen, stack = set(), [l for l in targets[name]["links"] if l in targets]
        while stack:
            l = stack.pop()
            if l in seen:
                continue
            seen.add(l)
            stack += [m for m in targets[l]["links"] if m in targets]
            stack += list(info[l]["taken"])
        return seen

    for name in sorted(targets):
        own_components = info[name]["components"]
        if not info[name]["sources"]:
            continue
        # Walk the includes: files of the target's own folders are its own
        # code; a file of another folder is a folder it needs directly, and
        # what that file includes is needed through it.
        direct, needed, seen = set(), set(), set()
        stack = [(s, True) for s in info[name]["sources"]]
        while stack:
            path, is_own = stack.pop()
            if (path, is_own) in seen:
                continue
            seen.add((path, is_own))
            for inc in includes.of(path):
                c = component(inc)
                inc_own = is_own and c in own_components
                if not inc_own:
                    needed.add(c)
                    if is_own:
                        direct.add(c)
                stack.append((inc, inc_own))
        needed -= own_components
        direct -= own_components
        for link in targets[name]["links"]:
            if link not in provides:
                continue  # a system or third-party library
            if (targets[name]["type"] == "EXECUTABLE" and info[link]["main"] and
                    not info[name]["main"]):
                continue  # it gives the program its main()
            if not (provides[link] & (needed | own_components)):
                problems.append(f"target {name} links {link} ({', '.join(sorted(provides[link]))}/), "
                                "which none of its includes need")
        reach = set()
        for l in link_closure(name) | info[name]["taken"]:
            reach |= provides.get(l, set())
        built = set().union(*provides.values()) if provides else set()
        for c in sorted(direct):
            if c in built and c not in reach:
                problems.append(f"target {name} includes {c}/ but links no library that builds it")

    return problems


def check_files(root, files, includes):
    """The problems of the files themselves: cycles, private headers, length."""
    problems = []
    # The folders' include graph: no cycle.
    graph = {}
    for f in files:
        if f.endswith(C_EXTENSIONS):
            for inc in includes.of(f):
                a, b = component(f), component(inc)
                if a != b:
                    graph.setdefault(a, set()).add(b)
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                cycle = path[path.index(nxt):] + [nxt] if nxt in path else [node, nxt]
                problems.append("the folders include each other in a circle: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])

    # Private headers.
    for f in files:
        if not f.endswith(C_EXTENSIONS):
            continue
        for inc in includes.of(f):
            if not inc.startswith("gsl/internal/"):
                continue
            if f.startswith("gsl/toolkit/"):
                problems.append(f"{f} (the C++ interface) includes the private header {inc}")
            elif not (f.startswith("gsl/") or f.startswith("tests/")):
                problems.append(f"{f} includes the private header {inc}")

    # Length.
    for f in files:
        if f.endswith(SOURCE_EXTENSIONS):
            with open(os.path.join(root, f), "rb") as handle:
                lines = handle.read().count(b"\n")
            if lines > MAX_LINES:
                problems.append(f"{f} has {lines} lines, more than {MAX_LINES}")

    return problems


if __name__ == "__main__":
    sys.exit(main(sys.argv))
