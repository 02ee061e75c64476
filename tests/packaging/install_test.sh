#!/usr/bin/env bash
# Installs every component into a scratch folder, as a package build does
# (prefix /usr under DESTDIR), checks that each file landed and runs the
# installed sonafex-cli from there.
# Arguments: BUILD_DIR VERSION HAVE_SONAFEX HAVE_SONAFEX_CLI (1 or 0).
set -euo pipefail
build=$1
version=$2
have_app=$3
have_cli=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root

components=(desktop man doc)
if [ "$have_app" = 1 ] || [ "$have_cli" = 1 ]; then components+=(runtime); fi
for component in "${components[@]}"; do
  DESTDIR=$root cmake --install "$build" --prefix /usr --component "$component" >"$tmp/install.log" \
    || { cat "$tmp/install.log"; echo "FAIL: installing component $component"; exit 1; }
done

expected=(
  share/applications/sonafex.desktop
  share/metainfo/io.github.sonafex.Sonafex.metainfo.xml
  share/icons/hicolor/16x16/apps/sonafex.png
  share/icons/hicolor/32x32/apps/sonafex.png
  share/icons/hicolor/48x48/apps/sonafex.png
  share/icons/hicolor/scalable/apps/sonafex.svg
  share/man/man1/sonafex.1.gz
  share/man/man1/sonafex-cli.1.gz
  share/doc/sonafex/copyright
  share/doc/sonafex/changelog.gz
)
[ "$have_app" = 1 ] && expected+=(bin/sonafex)
[ "$have_cli" = 1 ] && expected+=(bin/sonafex-cli)

status=0
for file in "${expected[@]}"; do
  if [ ! -s "$root/usr/$file" ]; then echo "FAIL: /usr/$file was not installed"; status=1; fi
done
for program in sonafex sonafex-cli; do
  path=$root/usr/bin/$program
  if [ -e "$path" ] && [ ! -x "$path" ]; then echo "FAIL: /usr/bin/$program is not executable"; status=1; fi
done
# Nothing lands outside the prefix, and nothing the lists above do not name.
unexpected=$(cd "$root" && find . -type f | sed 's|^\./usr/||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
if [ -n "$unexpected" ]; then echo "FAIL: unexpected files installed:"; echo "$unexpected"; status=1; fi
[ $status = 0 ] || exit $status

if [ "$have_cli" != 1 ]; then
  echo "SKIP: there is no sonafex-cli target yet; the data files installed correctly"
  exit 77
fi

cli=$root/usr/bin/sonafex-cli
if ! "$cli" --list >"$tmp/list.txt" 2>"$tmp/list.err"; then
  cat "$tmp/list.err"; echo "FAIL: the installed sonafex-cli --list failed"; exit 1
fi
# The first line of the listing is codec 0.
if ! head -n 1 "$tmp/list.txt" | grep -qE '^0 .+'; then
  cat "$tmp/list.txt"; echo "FAIL: the installed sonafex-cli --list listed no codec"; exit 1
fi
if ! "$cli" --version 2>&1 | grep -qF "$version"; then
  "$cli" --version || true; echo "FAIL: sonafex-cli --version does not say $version"; exit 1
fi
echo "installed sonafex-cli lists $(grep -cE '^[0-9]' "$tmp/list.txt") codecs"
