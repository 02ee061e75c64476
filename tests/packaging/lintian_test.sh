#!/usr/bin/env bash
# Builds the .deb with CPack into a scratch folder and runs lintian on it: any
# error or warning fails (informational tags do not).
# Arguments: BUILD_DIR HAVE_SONAFEX HAVE_SONAFEX_CLI (1 or 0).
set -euo pipefail
build=$1
have_app=$2
have_cli=$3

command -v lintian >/dev/null || { echo "SKIP: lintian is not installed"; exit 77; }
command -v dpkg-deb >/dev/null || { echo "SKIP: dpkg-deb is not installed"; exit 77; }
if [ "$have_app" != 1 ] || [ "$have_cli" != 1 ]; then
  echo "SKIP: the package needs both programs, and this build lacks one"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cpack -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log"; echo "FAIL: cpack could not build the package"; exit 1; }
debs=("$tmp"/*.deb)
[ -f "${debs[0]}" ] || { cat "$tmp/cpack.log"; echo "FAIL: cpack made no .deb"; exit 1; }

status=0
report=$(lintian --fail-on error,warning "${debs[@]}" 2>&1) || status=$?
# lintian says so when it runs as root; that is not about the package.
report=$(grep -v '^running with root privileges' <<<"$report" || true)
if [ $status != 0 ] || grep -qE '^[EW]: ' <<<"$report"; then
  echo "$report"
  echo "FAIL: lintian reports errors or warnings"
  exit 1
fi
# The documents Debian asks for are there, in the form it asks for.
listing=$(dpkg-deb -c "${debs[0]}")
for file in usr/share/doc/sonafex/copyright usr/share/doc/sonafex/changelog.gz \
            usr/share/man/man1/sonafex.1.gz usr/share/man/man1/sonafex-cli.1.gz; do
  grep -q " \./$file\$" <<<"$listing" || { echo "FAIL: the package has no /$file"; status=1; }
done
exit $status
