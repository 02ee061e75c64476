#!/usr/bin/env python3
"""Every status-returning function that the layer declares carries [[nodiscard]].

  nodiscard_test.py SOURCE_DIR

A declaration in platform/**/*.h whose return type is HRESULT is flagged unless it is marked
[[nodiscard]], or is a COM interface method (STDMETHODCALLTYPE: its callers are anywhere, and
the interface's own declaration is the platform's), or an override (the attribute sits on the
declaration it overrides), or a constexpr function (it makes a code, e.g. SfxError(n), and
reports no outcome), or its comment just above says why it is "Not [[nodiscard]]"."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
DECLARATION = re.compile(r"^\s*(?:(?:static|virtual|inline|friend|explicit)\s+)*HRESULT\s+\w+\s*\(")
failures = []
count = 0
for header in sorted((root / "platform").rglob("*.h")):
    lines = header.read_text(errors="replace").splitlines()
    for n, line in enumerate(lines):
        if not DECLARATION.match(line):
            continue
        count += 1
        if "STDMETHODCALLTYPE" in line:
            continue
        # The declaration runs to its ';' or '{': an override says so there.
        end = n
        while end < len(lines) - 1 and not re.search(r"[;{]", lines[end]):
            end += 1
        if re.search(r"\boverride\b", " ".join(lines[n:end + 1])):
            continue
        before = lines[n - 1].strip() if n > 0 else ""
        if "[[nodiscard]]" in before:  # on the line above, e.g. after a template header
            continue
        comments = []
        k = n - 1
        while k >= 0 and lines[k].strip().startswith("//"):
            comments.append(lines[k])
            k -= 1
        if any("Not [[nodiscard]]" in c for c in comments):
            continue
        failures.append(f"{header.relative_to(root)}:{n + 1}: {line.strip()}")

for f in failures:
    print("FAIL: no [[nodiscard]]:", f)
if failures:
    sys.exit(1)
if count == 0:
    sys.exit("FAIL: no HRESULT declarations found")
print(f"PASS: {count} HRESULT declarations of the layer, each [[nodiscard]] or exempt by the rule")
