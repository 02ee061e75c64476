#!/usr/bin/env python3
"""The layers as docs/architecture.md allows them.

  layers_test.py SOURCE_DIR

Reads the allowed pairs from the ```layers block of docs/architecture.md and holds against
them every `#include "x/..."` of the program's folders and every target_link_libraries of
their CMake lists; the pairs themselves must form no cycle. Beside that: FFmpeg headers only in
the glue (platform/av) and in implementation files, the glue linked PRIVATE, Qt headers only
in platform/afx/qt. The build already refuses an include of a library that is not linked; this
also catches a link that should not be there."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
FOLDERS_OUTSIDE_PLATFORM = ("media", "cli", "app", "ui", "res")
failures = []


def fail(message):
    failures.append(message)


def allowed_pairs():
    text = (root / "docs/architecture.md").read_text()
    block = re.search(r"```layers\n(.*?)```", text, re.S)
    if not block:
        sys.exit("FAIL: docs/architecture.md has no ```layers block")
    pairs = {}
    for line in block.group(1).splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, _, uses = line.partition(":")
        pairs[folder.strip()] = set(uses.split())
    return pairs


def folder_path(folder):
    return root / ("platform/" + folder if (root / "platform" / folder).is_dir() else folder)


def check_no_cycle(pairs):
    state = {}

    def visit(folder, path):
        if state.get(folder) == "done":
            return
        if state.get(folder) == "open":
            fail("cycle among the allowed pairs: " + " -> ".join(path + [folder]))
            return
        state[folder] = "open"
        for used in sorted(pairs.get(folder, ())):
            if used not in pairs:
                fail(f"{folder} may use {used}, which the block does not list")
                continue
            visit(used, path + [folder])
        state[folder] = "done"

    for folder in sorted(pairs):
        visit(folder, [])


def check_includes(pairs):
    for folder, uses in pairs.items():
        base = folder_path(folder)
        own = {folder} | {p.name for p in base.iterdir() if p.is_dir()}
        for src in sorted(base.rglob("*")):
            if src.suffix not in (".h", ".cpp"):
                continue
            rel = src.relative_to(root)
            for n, line in enumerate(src.read_text(errors="replace").splitlines(), 1):
                m = re.match(r'\s*#\s*include\s+"([a-z_]+)/', line)
                if m and m.group(1) not in own and m.group(1) not in uses:
                    fail(f"{rel}:{n}: {folder} may not include {m.group(1)}/ ({line.strip()})")
                if re.match(r"\s*#\s*include\s+<lib(av|sw)", line) and (folder != "av" and src.suffix == ".h"
                                                                       or folder in FOLDERS_OUTSIDE_PLATFORM):
                    fail(f"{rel}:{n}: an FFmpeg header outside the glue's and the platform's .cpp files")
                if re.match(r"\s*#\s*include\s+<Q", line) and not str(rel).startswith("platform/afx/qt/"):
                    fail(f"{rel}:{n}: a Qt header outside platform/afx/qt")


def check_links(pairs):
    target_folder = {}
    lists = {f: (folder_path(f) / "CMakeLists.txt").read_text() for f in pairs}
    for folder, text in lists.items():
        text = re.sub(r"#.*", "", text)
        lists[folder] = text
        for m in re.finditer(r"add_(?:library|executable)\s*\(\s*([\w-]+)", text):
            target_folder[m.group(1)] = folder
    for folder, text in lists.items():
        for m in re.finditer(r"target_link_libraries\s*\((.*?)\)", text, re.S):
            words = m.group(1).split()
            target, scope = words[0], "PUBLIC"
            for word in words[1:]:
                if word in ("PUBLIC", "PRIVATE", "INTERFACE"):
                    scope = word
                    continue
                used = target_folder.get(word)
                if word.startswith("sonafex") and used is None:
                    fail(f"{folder}/CMakeLists.txt: {target} links {word}, which no listed folder makes")
                elif used is not None and used != folder and used not in pairs[folder]:
                    fail(f"{folder}/CMakeLists.txt: {target} ({folder}) may not link {word} ({used})")
                if used == "av" and folder != "av" and scope != "PRIVATE":
                    fail(f"{folder}/CMakeLists.txt: {target} links the FFmpeg glue {scope}, not PRIVATE")
                if re.match(r"(Qt6::|PkgConfig::)", word) and folder != "av" and scope != "PRIVATE":
                    fail(f"{folder}/CMakeLists.txt: {target} links {word} {scope}, not PRIVATE")


pairs = allowed_pairs()
check_no_cycle(pairs)
check_includes(pairs)
check_links(pairs)
for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print(f"PASS: {len(pairs)} folders include and link only what docs/architecture.md allows")
