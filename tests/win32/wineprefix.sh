#!/usr/bin/env bash
# Makes the wine prefix the Windows tests run in, once: a 64-bit prefix;
# font substitutes so that SimSun (宋体), which the window asks for, is drawn
# with an installed Chinese font instead of boxes; and a virtual desktop, in
# which wine draws the windows' frames and captions itself, as there is no
# window manager on the test's X server. Run with LC_ALL set to a Chinese
# UTF-8 locale, wine's programs see code page 936.
#   wineprefix.sh PREFIX
set -euo pipefail
prefix=${1:?usage: wineprefix.sh PREFIX}
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
marker=$prefix/.verbalint-prefix-2
[[ -f $marker ]] && exit 0

mkdir -p "$prefix"
# wineboot may want a display for its first start; xvfb-run gives it one.
if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
    xvfb-run -a wineboot -i >/dev/null 2>&1
else
    wineboot -i >/dev/null 2>&1
fi
wineserver -w

font="AR PL UMing CN"
reg=$(mktemp)
trap 'rm -f "$reg"' EXIT
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for name in SimSun 宋体 NSimSun 新宋体; do
        printf '"%s"="%s"\r\n' "$name" "$font"
    done
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n'
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="1024x768"\r\n'
} | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
wine regedit /S "$(winepath -w "$reg")"
wineserver -w
touch "$marker"
