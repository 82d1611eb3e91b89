#!/usr/bin/env python3
"""Checks that folders depend one way.

Reads the #include lines of every source that is not a test, fuzzer, benchmark
or test-support file, and builds the graph of folders: each top-level folder is
one node, and each layer under platform/ is a node of its own. Fails on any
cycle between folders (printing it), and on any platform/ file that includes a
folder above platform/.

Usage: scripts/check-layers.py [ROOT]
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
TEST_SUFFIXES = ("_test.cpp", "_fuzz.cpp", "_bench.cpp")
# Test-support files: anything under a testing/ folder, and files named
# FooTestSupport.h, TestPage.cpp, PreviewTestHost.h and the like. UITesting
# (the window library's test API) is part of the library and is checked.
TEST_SUPPORT_NAME = re.compile(r"Test([A-Z_.]|$)")
SKIP_DIRS = {".git", "testing", "fuzz_corpus", "skin"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def is_checked(name):
    if not name.endswith(SOURCE_SUFFIXES) or name.endswith(TEST_SUFFIXES):
        return False
    return not TEST_SUPPORT_NAME.search(name)


def node_of(rel):
    """The folder node of a path relative to the root, or None for top-level files."""
    parts = rel.split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "platform":
        return "/".join(parts[:2]) if len(parts) > 2 else None
    return parts[0]


def sources(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if not os.path.isdir(path) or top in SKIP_DIRS or top.startswith("build"):
            continue
        for dirpath, dirnames, filenames in os.walk(path):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
            for name in sorted(filenames):
                if is_checked(name):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def resolve(root, rel, target):
    """The included file relative to the root, or None for outside headers."""
    for base in (root, os.path.join(root, os.path.dirname(rel))):
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    return None


def find_cycle(edges):
    """One cycle of the graph as a list of nodes (first repeated last), or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    edges = {}     # node -> set of nodes it includes
    witness = {}   # (from, to) -> first "file includes file" seen
    errors = []
    for rel in sources(root):
        src_node = node_of(rel)
        if src_node is None:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            inc = resolve(root, rel, target)
            if inc is None:
                continue
            dst_node = node_of(inc)
            if dst_node is None or dst_node == src_node:
                continue
            edges.setdefault(src_node, set()).add(dst_node)
            witness.setdefault((src_node, dst_node), f"{rel} includes {inc}")
            if src_node.startswith("platform/") and not dst_node.startswith("platform/"):
                errors.append(f"{rel}: a platform layer includes {inc} from above platform/")

    # Every cycle found is printed with the include behind each step; the
    # closing step is then left out so that the next search finds another.
    cycle = find_cycle(edges)
    while cycle:
        errors.append("folder cycle: " + " -> ".join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            errors.append(f"  {witness[(a, b)]}")
        edges[cycle[-2]].discard(cycle[-1])
        cycle = find_cycle(edges)
    for line in errors:
        print(line, file=sys.stderr)
    if errors:
        return 1
    print(f"layers: {len(edges)} folders, no cycle, platform/ includes nothing above it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
