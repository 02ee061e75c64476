#!/usr/bin/env bash
# The AppStream metadata validates offline and describes this release.
set -euo pipefail
metainfo=$1
version=$2

command -v appstreamcli >/dev/null || { echo "SKIP: appstreamcli is not installed"; exit 77; }

# Fails on errors and on warnings; info and pedantic notes are printed only.
appstreamcli validate --no-net --no-color "$metainfo"

status=0
need() {  # need TEXT: the file holds TEXT
  if ! grep -qF -- "$1" "$metainfo"; then echo "FAIL: missing $1"; status=1; fi
}
need "<release version=\"$version\""
need '<launchable type="desktop-id">sonafex.desktop</launchable>'
need '<project_license>MIT</project_license>'
need '/docs/screenshot.png</image>'
need '<content_rating type="oars-1.1"'
exit $status
