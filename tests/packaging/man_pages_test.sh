#!/usr/bin/env bash
# The manual pages format without a single groff warning and state the version.
#   man_pages_test.sh VERSION PAGE...
set -euo pipefail
version=$1
shift

command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }

status=0
for page in "$@"; do
  name=$(basename "$page" .1)
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1) || true
  if [ -n "$warnings" ]; then echo "FAIL: $name: $warnings"; status=1; fi
  text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g')
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || { echo "FAIL: $name has no $section section"; status=1; }
  done
  grep -qF "Sonafex $version" <<<"$text" || { echo "FAIL: $name does not state Sonafex $version"; status=1; }
  # The NAME line is what whatis and apropos index.
  grep -qE "^ +$name +- " <<<"$text" || { echo "FAIL: $name: NAME line does not start with '$name - '"; status=1; }
done
exit $status
