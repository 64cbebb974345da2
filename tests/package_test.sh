#!/usr/bin/env bash
# The Debian package, as a user would get it: lintian finds no errors or
# warnings, and the programs unpacked into a scratch root run: the scanner
# answers --version and reads the text of a picture through the picture
# module it carries, and the window opens and keeps to one copy.
#
# usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")

deb=$(ls "$build"/verbalint_*.deb 2>/dev/null | head -1 || true)
[[ -n "$deb" ]] || { echo "package: no .deb in $build" >&2; exit 1; }
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends

echo "package: lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || { echo "package: lintian found errors or warnings" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
version=$("$root/usr/bin/verbalint-scan" --version)
[[ "$version" == "$VERBALINT_VERSION" ]] || { echo "package: installed verbalint-scan says '$version'" >&2; exit 1; }
echo "package: installed verbalint-scan --version: $version"
# A picture with a word in it, drawn here: the module is found beside the
# unpacked program, not in the build tree.
convert -size 360x70 xc:white -font /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc -pointsize 36 -fill black \
    -annotate +10+50 '全网最低价' "$root/picture.png"
picture=$("$root/usr/bin/verbalint-scan" "$root/picture.png" 2>&1 || true)
[[ "$picture" == *'【最低=绝对化用语】  全网最低价'* ]] || { echo "package: installed verbalint-scan read the picture as: $picture" >&2; exit 1; }
echo "package: installed verbalint-scan reads a picture"
desktop-file-validate "$root/usr/share/applications/org.verbalint.Verbalint.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.verbalint.Verbalint.metainfo.xml"
[[ -s "$root/usr/share/man/man1/verbalint-scan.1.gz" ]] || { echo "package: no manual page" >&2; exit 1; }
"$source/tests/smoke_x11.sh" "$root/usr/bin/verbalint" "$source/examples/sample.txt"
