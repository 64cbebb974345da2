#!/usr/bin/env bash
# Makes the wine prefix the Windows tests run in, once: a 64-bit prefix, and
# font substitutes so that SimSun (宋体), which the window asks for, is drawn
# with an installed Chinese font instead of boxes. Run with LC_ALL set to a
# Chinese UTF-8 locale, wine's programs see code page 936.
#   wineprefix.sh PREFIX
set -euo pipefail
prefix=${1:?usage: wineprefix.sh PREFIX}
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
marker=$prefix/.verbalint-ready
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
for name in SimSun 宋体 NSimSun 新宋体; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d "$font" /f >/dev/null
done
wineserver -w
touch "$marker"
