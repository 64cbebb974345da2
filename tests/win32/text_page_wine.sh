#!/usr/bin/env bash
# The 文本检测 page of the real verbalint.exe under wine on Xvfb, with its
# real message loop: copy put into the editor has its words marked in their
# severities' colours on the screen; copy put in again over it, sharing its
# start, keeps them (the editor gives all it takes the plain look, repeated
# text or not); the mouse over a mark describes it in the strip; a right
# click on it opens the rewrite menu.
# With a second argument it saves a screenshot there, with the menu open.
#
# usage: text_page_wine.sh BIN_DIR [SCREENSHOT.png]
# (WINEPREFIX and LC_ALL=zh_CN.UTF-8 come from the environment)
set -euo pipefail

bin=$(realpath "$1")
shot=${2:+$(realpath -m "$2")}

name="text page"
# shellcheck source=wine_window.sh
source "$(dirname "$0")/wine_window.sh" "$@"
trap 'kill $(jobs -p) 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT

# The colours seen in the editor, one a line.
editor_colours() {
    screen_colours "$(probe rect Memo5)"
}

# Waits up to 20 s for the editor to show a mark of severity 高 (FFD38A).
wait_marked() {
    for _ in $(seq 100); do
        grep -Eiq '#FFD38A' <<<"$(editor_colours)" && return 0
        sleep 0.2
    done
    fail "$1"
}

text='【新品】全网最低价，顶级工艺，销量冠军！第一次使用前请清洗。'
wine "$bin/verbalint.exe" >/dev/null 2>&1 &
program=$!
for _ in $(seq 150); do
    [[ -n "$(probe caption)" ]] && break
    sleep 0.2
done
[[ -n "$(probe caption)" ]] || fail "the window did not open"

# The page's tab, the fourth of the row at 96 DPI.
IFS='x+' read -r _ _ left top <<<"$(probe rect PageControl1)"
xdotool mousemove --sync $((left + 215)) $((top + 10)) click 1
sleep 1

probe settext Memo5 "$text ok"
wait_marked "copy put into the editor shows no mark"
echo "text page: copy put in shows its marks"
probe settext Memo5 "$text"
sleep 2
wait_marked "copy put in again over the same start lost its marks on the screen"
[[ "$(probe text Label8)" == "严重 0 · 高 5 · 中 0 · 可能无碍 1" ]] || fail "the counts read \"$(probe text Label8)\""
echo "text page: copy put in again keeps its marks; the counts read $(probe text Label8)"

# 销量冠军: the strip describes it under the mouse.
read -r x y <<<"$(probe charpos Memo5 15)"
xdotool mousemove --sync $((x + 4)) $((y + 13))
for _ in $(seq 50); do
    [[ -n "$(probe text Label7)" ]] && break
    sleep 0.2
done
[[ "$(probe text Label7)" == *销量冠军* ]] || fail "the strip reads \"$(probe text Label7)\" over 销量冠军"
echo "text page: the strip reads $(probe text Label7)"

xdotool click 3
for _ in $(seq 50); do
    [[ -n "$(probe menu)" ]] && break
    sleep 0.2
done
[[ -n "$(probe menu)" ]] || fail "a right click on a mark opened no menu"
echo "text page: a right click on a mark opened its menu"
if [[ -n "$shot" ]]; then
    sleep 0.5
    import -window root -crop "$(probe frame)" +repage "$shot" 2>/dev/null || import -window root "$shot"
    echo "text page: screenshot saved to $shot"
fi
xdotool key Escape
sleep 0.5
[[ -z "$(probe menu)" ]] || fail "Escape did not close the menu"

# Exit ends it with status 0.
# shellcheck disable=SC2046
xdotool mousemove --sync $(probe center Button1) click 1
for _ in $(seq 150); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
done
wait "$program" || fail "Exit ended the program with status $?"
echo "1 passed, 0 failed"
