#!/usr/bin/env bash
# The real verbalint.exe under wine on an X server (Xvfb), driven with
# xdotool: its caption; a second start ends at once with status 0 while the
# first runs; Start on an empty field shows "请先加载内容."; a check of a
# GBK file shows the same results as verbalint-scan.exe and "检测完成...",
# with the words marked in their severities' colours; Enter on a result
# opens its details; Clear empties the results; Exit ends it with status 0.
# window_probe.exe reads the controls' texts.
# With a third argument it saves a screenshot there, with the details open.
#
# usage: smoke_wine.sh BIN_DIR SAMPLE_FILE [SCREENSHOT.png]
# (WINEPREFIX and LC_ALL=zh_CN.UTF-8 come from the environment)
set -euo pipefail

bin=$(realpath "$1")
sample=$(realpath "$2")
shot=${3:+$(realpath -m "$3")}

name=smoke
# shellcheck source=wine_window.sh
source "$(dirname "$0")/wine_window.sh" "$@"

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

wait_exit() {
    local pid=$1
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.2
    done
    fail "process $pid did not end"
}

# The sample in GBK, code page 936, which wine uses under a Chinese locale;
# what verbalint-scan.exe finds in it is what the window must show.
iconv -f UTF-8 -t GBK "$sample" >"$work/sample-gbk.txt"
winpath="Z:${work}/sample-gbk.txt"
expected=$(wine "$bin/verbalint-scan.exe" "$winpath" | tr -d '\r' || true)
[[ -n "$expected" ]] || fail "verbalint-scan.exe found nothing in the sample"

wine "$bin/verbalint.exe" &
first=$!
wait_for "Verbalint$VERBALINT_VERSION" caption
echo "smoke: window open with caption $(probe caption)"
[[ -z "$(probe text StatusBar1)" && -z "$(probe text Memo1)" ]] || fail "the window did not start empty"
[[ "$(probe focus)" == Button1 ]] || fail "the keyboard is on $(probe focus), not on Button1 (Exit)"
[[ "$(probe client)" == 616x508 ]] || fail "the client area is $(probe client), not 616x508"
[[ "$(probe resizable)" == no ]] || fail "the window can be resized or maximised"
echo "smoke: start state: empty status and results, focus on Exit, 616x508, fixed size"

# Tab goes through the controls in their order; Shift+Tab comes back.
order=(Button2 PageControl1 Button3 Button4 LabeledEdit1 Button5 Memo1 Button6 Button1)
for name in "${order[@]}"; do
    xdotool key Tab
    wait_for "$name" focus
done
xdotool key shift+Tab
wait_for Button6 focus
xdotool key Tab
wait_for Button1 focus
echo "smoke: Tab and Shift+Tab follow the tab order"

start=$(date +%s%N)
timeout 30 wine "$bin/verbalint.exe" || fail "a second start did not end with status 0"
elapsed=$((($(date +%s%N) - start) / 1000000))
kill -0 "$first" || fail "the first copy died when the second started"
echo "smoke: second start ended with status 0 after ${elapsed} ms; the first still runs"

click Button4
wait_for "请先加载内容." messagebox Verbalint
xdotool key Return
sleep 0.5
[[ -z "$(probe text StatusBar1)" ]] || fail "the status changed after Start on an empty field"
echo "smoke: Start on an empty field said 请先加载内容."

click LabeledEdit1
xdotool type --delay 5 "$winpath"
wait_for "$winpath" text LabeledEdit1
click Button4
wait_for "检测完成..." text StatusBar1
[[ "$(probe text Memo1)" == "$expected" ]] || fail "the results differ from verbalint-scan.exe's: $(probe text Memo1)"
echo "smoke: the check showed $(wc -l <<<"$expected") results and 检测完成..."

# The words are marked: the list's pixels hold the colours of the marks
# (严重 FFB0B0, 高 FFD38A, 中 FFF08A).
colours=$(screen_colours "$(probe rect Memo1)")
grep -Eiq '#(FFB0B0|FFD38A|FFF08A)' <<<"$colours" || fail "no marked word is seen in the result list"
echo "smoke: marked words are seen in the result list"

# The first result, then Enter: its details open.
IFS='x+' read -r _ _ mleft mtop <<<"$(probe rect Memo1)"
xdotool mousemove --sync $((mleft + 100)) $((mtop + 10)) click 1
xdotool key Return
details=""
for _ in $(seq 100); do
    details=$(probe messagebox 检测结果详情 || true)
    [[ -n "$details" ]] && break
    sleep 0.2
done
[[ "$details" == 第*行：【*】*风险：*建议：* ]] || fail "the details box reads \"$details\""
echo "smoke: Enter on a result opened its details"
if [[ -n "$shot" ]]; then
    sleep 0.5
    import -window root -crop "$(probe frame)" +repage "$shot" 2>/dev/null || import -window root "$shot"
    echo "smoke: screenshot saved to $shot"
fi
xdotool key Return
sleep 0.5
[[ -z "$(probe messagebox 检测结果详情 2>/dev/null || true)" ]] || fail "the details box did not close"

# Clear empties the results and leaves the status.
click Button5
wait_for "" text Memo1
[[ "$(probe text StatusBar1)" == "检测完成..." ]] || fail "Clear changed the status"
echo "smoke: Clear emptied the results"

# A file that is not there: the status says so, with the system's reason.
missing="Z:${work}/不存在.txt"
wine "$bin/window_probe.exe" settext LabeledEdit1 "$missing" >/dev/null 2>&1 || fail "cannot fill the file field"
click Button4
for _ in $(seq 100); do
    status=$(probe text StatusBar1)
    [[ "$status" == 检测失败：* ]] && break
    sleep 0.2
done
[[ "$status" == 检测失败：*不存在.txt* ]] || fail "a missing file gave the status \"$status\""
[[ -z "$(probe text Memo1)" ]] || fail "a missing file added results"
echo "smoke: a missing file gave \"$status\""

click Button1
wait_exit "$first" || fail "Exit ended the program with status $?"
echo "smoke: Exit ended the program with status 0"

# Closing the window in the middle of a large check ends the program at
# once, with status 0.
seq 1 400000 | sed 's/.*/第&行：采用最新技术/' | iconv -f UTF-8 -t GBK >"$work/large.txt"
wine "$bin/verbalint.exe" "Z:${work}/large.txt" &
again=$!
wait_for "Verbalint$VERBALINT_VERSION" caption
click Button4
wait_for "正在检测请稍后..." text StatusBar1
sleep 1
kill -0 "$again" || fail "the program died during a large check"
click Button1
wait_exit "$again" || fail "closing during a check ended with status $?"
echo "smoke: Exit during a large check ended the program with status 0"
echo "1 passed, 0 failed"
