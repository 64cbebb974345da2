#!/usr/bin/env bash
# The real verbalint.exe under wine on Xvfb: a picture's result, opened with
# Enter, shows its details with the part of the picture around the line
# and the word boxed in the box's red (E01010), which nothing else on the
# screen has. With a third argument it saves a screenshot there.
#
# usage: picture_details_wine.sh BIN_DIR FONT [SCREENSHOT.png]
# (WINEPREFIX and LC_ALL=zh_CN.UTF-8 come from the environment)
set -euo pipefail

bin=$(realpath "$1")
font=$2
shot=${3:+$(realpath -m "$3")}

name="picture details"
# shellcheck source=wine_window.sh
source "$(dirname "$0")/wine_window.sh" "$@"

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

red_seen() {
    grep -Eiq '#E01010' <<<"$(screen_colours)"
}

LC_ALL=C.UTF-8 convert -size 520x160 xc:white -font "$font" -pointsize 34 -fill '#202020' \
    -annotate +24+60 '夏季新款防晒衣' -pointsize 26 -annotate +24+120 '好评返现，全网最低价' "$work/详情页.png" ||
    fail "cannot draw the picture"
wine "$bin/verbalint.exe" "Z:${work//\//\\}\\详情页.png" &
for _ in $(seq 150); do
    [[ -n "$(probe frame || true)" ]] && break
    sleep 0.2
done
click Button4
status=""
for _ in $(seq 150); do
    status=$(probe text StatusBar1 || true)
    [[ "$status" == 检测完成* ]] && break
    sleep 0.2
done
[[ "$status" == 检测完成* ]] || fail "the check did not end: \"$status\""
[[ "$(probe text Memo1)" == *"【最低=绝对化用语】  好评返现，全网最低价"* ]] || fail "the results are \"$(probe text Memo1)\""
red_seen && fail "the red of the box is on the screen before the details"

IFS='x+' read -r _ _ mleft mtop <<<"$(probe rect Memo1)"
xdotool mousemove --sync $((mleft + 100)) $((mtop + 10)) click 1
xdotool key Return
seen=""
for _ in $(seq 50); do
    if red_seen; then
        seen=1
        break
    fi
    sleep 0.2
done
[[ -n "$seen" ]] || fail "the details show no word boxed"
echo "picture details: Enter on a picture's result showed its line with the word boxed"
if [[ -n "$shot" ]]; then
    import -window root +repage "$shot"
    echo "picture details: screenshot saved to $shot"
fi
xdotool key Return
