#!/usr/bin/env bash
# The menu entry is valid and starts the dialog program under its own icon.
set -euo pipefail
entry=$1

command -v desktop-file-validate >/dev/null || { echo "SKIP: desktop-file-validate is not installed"; exit 77; }

# desktop-file-validate exits 0 even when it prints hints; treat any output as a failure.
out=$(desktop-file-validate "$entry" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then echo "$out"; exit 1; fi

status=0
expect() {  # expect KEY VALUE: the [Desktop Entry] group has KEY=VALUE
  if ! grep -qxF "$1=$2" "$entry"; then
    echo "FAIL: expected $1=$2"
    status=1
  fi
}
expect Type Application
expect Name Sonafex
expect Exec sonafex
expect Icon sonafex
expect Terminal false
expect Categories 'AudioVideo;Audio;'
# Any audio file is a source, not only a WAV file.
expect Comment 'Convert an audio file into another audio format'
for key in GenericName Comment; do
  grep -q "^$key=." "$entry" || { echo "FAIL: no $key"; status=1; }
done
# The program opens no file named on its command line, so it claims no file type.
if grep -q '^MimeType=' "$entry"; then echo "FAIL: a MimeType line"; status=1; fi
exit $status
