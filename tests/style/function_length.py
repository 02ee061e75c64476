#!/usr/bin/env python3
"""Functions fit on a screen: no function body of the given folders is longer than the limit.

    function_length.py LIMIT ROOT FOLDER... [--allow FILE:FUNCTION ...]

Reads every .cpp and .h file under ROOT/FOLDER, drops comments, string and character literals
and preprocessor lines, and follows the braces: a brace that opens after a parameter list (with
its qualifiers, a trailing return type or a constructor's initialisers) at namespace or class
scope opens a function, and the function's length is the lines from that brace to its closing
one, as clang-tidy's readability-function-size counts them. Prints each function over the
limit as "file:line: name: N lines" and fails when one is not on the allow-list (functions still
to be split, each to be taken off once it is); an entry that no longer matches a long function
is reported so that it is taken off.
"""
import os
import re
import sys

SCOPE = re.compile(r"\b(namespace|class|struct|union|enum)\b[^()]*$")
NAME = re.compile(r"([~\w:]+(?:operator\s*[^\s(]+)?)\s*\($")


def strip(text):
    """The text with comments, literals and preprocessor lines blanked, newlines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2 : open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator: 10'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        line_start = c == "\n" or (line_start and c in " \t")
        i += 1
    return "".join(out)


def signature_name(head):
    """The function's name when head (the text before a brace) ends a function's signature."""
    head = head.strip()
    if not head or SCOPE.search(head):
        return None
    # Peel what may follow the parameter list: an initialiser list, qualifiers, a trailing
    # return type, attributes.
    depth = 0
    close = -1
    for k in range(len(head) - 1, -1, -1):
        ch = head[k]
        if ch in ")]":
            if depth == 0 and ch == ")":
                close = k
            depth += 1
        elif ch in "([":
            depth -= 1
            if depth == 0 and close >= 0 and ch == "(":
                before = head[:k].rstrip()
                tail = head[close + 1 :]
                if re.search(r"=\s*$", before) or before.endswith(("if", "for", "while", "switch", "catch")):
                    return None
                if re.match(r"^\s*(:|const|noexcept|override|final|->|&|&&|mutable|requires|\[\[|$|\s)", tail) is None:
                    close = -1
                    continue
                m = NAME.search(before + "(")
                if m is None:
                    return "lambda" if before.endswith("]") else None
                name = m.group(1)
                if name in ("if", "for", "while", "switch", "catch", "return", "sizeof", "decltype"):
                    return None
                # A constructor's initialiser list: the name is before the first ":" of the tail.
                return name
    return None


def functions(text):
    """(name, first line, lines) of every function body at namespace or class scope."""
    stack = []  # per open brace: "scope", "func" (with its start), or "block"
    head_start = 0
    line = 1
    found = []
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c == "{":
            if any(kind == "func" for kind, _, _ in stack):
                stack.append(("block", line, None))
            else:
                name = signature_name(text[head_start:i])
                stack.append(("func", line, name) if name and name != "lambda" else ("scope", line, None))
            head_start = i + 1
        elif c == "}":
            if stack:
                kind, start, name = stack.pop()
                if kind == "func":
                    found.append((name, start, line - start + 1))
            head_start = i + 1
        elif c == ";" and not any(kind == "func" for kind, _, _ in stack):
            head_start = i + 1
    return found


def main(argv):
    limit = int(argv[1])
    root = argv[2]
    rest = argv[3:]
    allow = set()
    if "--allow" in rest:
        k = rest.index("--allow")
        allow = set(rest[k + 1 :])
        rest = rest[:k]
    long_ones = []
    for folder in rest:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if not f.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    text = strip(fh.read())
                for name, start, lines in functions(text):
                    if lines > limit:
                        long_ones.append((rel, start, name, lines))
    failed = False
    seen = set()
    for rel, start, name, lines in sorted(long_ones):
        key = f"{rel}:{name}"
        seen.add(key)
        allowed = key in allow
        print(f"{rel}:{start}: {name}: {lines} lines{' (allowed, to be split)' if allowed else ''}")
        failed = failed or not allowed
    for key in sorted(allow - seen):
        print(f"{key}: on the allow-list but no longer over {limit} lines: take it off the list")
    if not failed:
        print(f"every function of {' '.join(rest)} fits in {limit} lines")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
