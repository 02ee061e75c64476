#!/usr/bin/env python3
"""Every test target that starts a thread carries the ctest label tsan.

  tsan_labels_test.py SOURCE_DIR

A target of tests/*/CMakeLists.txt starts a thread when one of its own sources (or the test
support sources it names) makes one (std::thread, std::jthread) or runs a graph or a filter
(RenderFile, Run(, Pause(): a source filter's streaming thread starts there, the encoder's
workers with it). Such a target's gtest_discover_tests must give it LABELS tsan, or the
CMake list must say on the line above why not ("# not tsan: ...")."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
STARTS_A_THREAD = re.compile(r"std::j?thread\b|RenderFile\s*\(|(?:->|\.)\s*(?:Run|Pause)\s*\(")
failures = []
checked = 0
for cmake in sorted((root / "tests").glob("*/CMakeLists.txt")):
    text = cmake.read_text()
    for m in re.finditer(r"add_executable\s*\(\s*([\w-]+)((?:\s+[^\s)]+)*)\s*\)", text):
        target, sources = m.group(1), m.group(2).split()
        discover = re.search(r"(#[^\n]*\n)?gtest_discover_tests\s*\(\s*" + re.escape(target) + r"\b([^)]*)\)", text)
        if not discover:
            continue
        checked += 1
        files = [cmake.parent / s for s in sources if s.endswith(".cpp") and "$" not in s]
        if not any(f.is_file() and STARTS_A_THREAD.search(f.read_text(errors="replace")) for f in files):
            continue
        if re.search(r"LABELS[^)]*\btsan\b", discover.group(2)):
            continue
        if discover.group(1) and "not tsan:" in discover.group(1):
            continue
        failures.append(f"{cmake.relative_to(root)}: {target} starts a thread and has no tsan label")

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
if checked == 0:
    sys.exit("FAIL: no test targets found")
print(f"PASS: {checked} test targets, each that starts a thread labelled tsan")
