#!/usr/bin/env bash
# verbalint.exe under wine at 96 DPI and at 144 (150 % scaling): at 144 its
# client area is 1.5 times as large, each control sits at 1.5 times its
# bounds at 96 relative to the client area, and the text is drawn 1.5 times
# as large. The status bar, whose height its font sets, spans the bottom of
# the client area at both. window_probe.exe reads the bounds; the text's
# size is read from the screen, as a font handle means nothing in another
# process. The prefix's LogPixels and desktop size are set for the run (the
# window at 144 DPI is taller than the prefix's 1024 x 768 desktop) and put
# back after. Each run checks the sample (in GBK), whose results are drawn
# in the list; with a third argument a screenshot of each is saved,
# PREFIX-96.png and PREFIX-144.png.
#
# usage: dpi_wine.sh BIN_DIR SAMPLE_FILE [SCREENSHOT_PREFIX]
# (WINEPREFIX and LC_ALL=zh_CN.UTF-8 come from the environment)
set -euo pipefail

bin=$(realpath "$1")
sample=$(realpath "$2")
shots=${3:+$(realpath -m "$3")}

name=dpi screen=1600x1200x24
# shellcheck source=wine_window.sh
source "$(dirname "$0")/wine_window.sh" "$@"

# A registry value as "TYPE DATA", or empty when it is not there.
reg_get() {
    { wine reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' | awk -v name="$2" '$1 == name { print $2, $3 }'
}

reg_set() {
    wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 || fail "cannot set $1\\$2"
}

dpi_key='HKCU\Control Panel\Desktop'
desktop_key='HKCU\Software\Wine\Explorer\Desktops'
saved_dpi=$(reg_get "$dpi_key" LogPixels)
saved_desktop=$(reg_get "$desktop_key" Default)
# A run killed before it could put them back left its own values: the
# prefix's own are no LogPixels of the user's and 1024x768 (wineprefix.sh).
[[ $saved_dpi == "REG_DWORD 0x90" ]] && saved_dpi=""
[[ $saved_desktop == "REG_SZ 1600x1200" ]] && saved_desktop="REG_SZ 1024x768"

restore() {
    wineserver -k 2>/dev/null || true
    if [[ -n $saved_dpi ]]; then
        # shellcheck disable=SC2086
        reg_set "$dpi_key" LogPixels $saved_dpi
    else
        wine reg delete "$dpi_key" /v LogPixels /f >/dev/null 2>&1 || true
    fi
    if [[ -n $saved_desktop ]]; then
        # shellcheck disable=SC2086
        reg_set "$desktop_key" Default $saved_desktop
    fi
    wineserver -w 2>/dev/null || true
}

# Starts the window at dpi and writes its layout to the file layout.
run_at() {
    local dpi=$1 layout=$2 caption=""
    # Wine's processes take the DPI as they start; none may be left from
    # the run before.
    reg_set "$dpi_key" LogPixels REG_DWORD "$dpi"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wine "$bin/verbalint.exe" &
    local pid=$!
    for _ in $(seq 150); do
        caption=$(probe caption || true)
        [[ -n $caption ]] && break
        sleep 0.2
    done
    [[ -n $caption ]] || fail "no window at $dpi DPI"
    [[ "$(probe dpi)" == "$dpi" ]] || fail "the window's DPI is $(probe dpi), not $dpi"
    wine "$bin/window_probe.exe" settext LabeledEdit1 "Z:$work/sample-gbk.txt" >/dev/null 2>&1 ||
        fail "cannot fill the file field"
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(probe center Button4) click 1
    local status=""
    for _ in $(seq 150); do
        status=$(probe text StatusBar1 || true)
        [[ $status == "检测完成..." ]] && break
        sleep 0.2
    done
    [[ $status == "检测完成..." ]] || fail "the check at $dpi DPI ended with the status \"$status\""
    sleep 1  # the list's last painting
    {
        echo "client $(probe client)"
        probe layout
    } >"$layout"
    # The label above the file field as drawn: the bounds of its text's
    # pixels, which the font's size sets. It comes before the field.
    local lx ly lw lh erx ery ex ey
    read -r lx ly lw lh < <(awk '$1 == "Edit" && $2 == 107 { print prev } { prev = $3 " " $4 " " $5 " " $6 }' "$layout")
    read -r erx ery < <(awk '$1 == "Edit" && $2 == 107 { print $3, $4 }' "$layout")
    IFS='x+' read -r _ _ ex ey <<<"$(probe rect LabeledEdit1)"
    import -window root -crop "${lw}x${lh}+$((ex - erx + lx))+$((ey - ery + ly))" +repage png:- 2>/dev/null |
        convert png:- -trim -format '%w %h\n' info: >"$layout.ink" 2>/dev/null || fail "cannot read the label's text at $dpi DPI"
    if [[ -n $shots ]]; then
        import -window root -crop "$(probe frame)" +repage "$shots-$dpi.png" 2>/dev/null ||
            import -window root "$shots-$dpi.png"
        echo "dpi: screenshot at $dpi DPI saved to $shots-$dpi.png"
    fi
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
}

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; restore; rm -rf "$work"' EXIT
iconv -f UTF-8 -t GBK "$sample" >"$work/sample-gbk.txt"
reg_set "$desktop_key" Default REG_SZ 1600x1200
run_at 96 "$work/96"
run_at 144 "$work/144"

[[ "$(head -n1 "$work/96")" == "client 616x508" ]] || fail "at 96 DPI: $(head -n1 "$work/96")"
[[ "$(head -n1 "$work/144")" == "client 924x762" ]] || fail "at 144 DPI: $(head -n1 "$work/144")"
[[ $(wc -l <"$work/96") == $(wc -l <"$work/144") ]] || fail "the window has other controls at 144 DPI"
wrong=$(paste -d ' ' <(tail -n +2 "$work/96") <(tail -n +2 "$work/144") | awk '
    # Half away from zero, as MulDiv rounds.
    function scaled(v) { return v < 0 ? -int(-v * 1.5 + 0.5) : int(v * 1.5 + 0.5) }
    # The height of the status bar follows its font, which need not be
    # exactly 1.5 times as tall; the children of the bar sit by its height.
    {
        # class id left top width height, at 96 then at 144
        if ($1 != $7 || $2 != $8) { print "order: " $0; next }
        if ($1 == "msctls_statusbar32") {
            if ($9 != 0 || $11 != 924 || $10 + $12 != 762) print "status bar: " $0
            inbar = 1
            next
        }
        # The progress bar and the info, inside the status bar, come next.
        if (inbar && ($1 == "msctls_progress32" || $1 == "Static") && $2 == 0) next
        inbar = 0
        # A drop-down list is as tall as its font makes its closed box.
        if ($1 == "ComboBox") {
            if ($9 != scaled($3) || $10 != scaled($4) || $9 + $11 != scaled($3 + $5)) print $0
            next
        }
        if ($9 != scaled($3) || $10 != scaled($4) || $9 + $11 != scaled($3 + $5) || $10 + $12 != scaled($4 + $6)) print $0
    }')
[[ -z $wrong ]] || fail "not at 1.5 times their bounds at 96 DPI (class id left top width height, at 96 then 144):
$wrong"
controls=$(($(wc -l <"$work/96") - 1))
echo "dpi: at 144 DPI the client area is 924x762 and $controls controls sit at 1.5 times their bounds at 96"

# The text is drawn 1.5 times as wide and tall, give or take a pixel of
# the glyphs' own rounding at each size.
read -r w96 h96 <"$work/96.ink"
read -r w144 h144 <"$work/144.ink"
for pair in "$w96 $w144" "$h96 $h144"; do
    read -r small large <<<"$pair"
    ((small > 0 && 2 * large >= 3 * small - 4 && 2 * large <= 3 * small + 4)) ||
        fail "the label's text is ${w96}x${h96} at 96 DPI and ${w144}x${h144} at 144"
done
echo "dpi: the label's text is ${w96}x${h96} at 96 DPI and ${w144}x${h144} at 144"
echo "1 passed, 0 failed"
