#!/usr/bin/env bash
# The real program on a real X server (Xvfb): its window opens with the right
# caption, a second start ends at once with status 0 while the first keeps
# running, the window checks a file when told to and Enter on a result opens
# its details, once the first copy is gone a new one starts, and closing that
# one during a large check ends it at once with status 0. With a third
# argument it saves a screenshot there, with the details open.
#
# It runs as a Chinese user would: under zh_CN.UTF-8, with the file in the
# documents folder of a home of its own, typed as a path from there.
#
# usage: smoke_x11.sh VERBALINT SAMPLE_FILE [SCREENSHOT.png]
set -euo pipefail

bin=$(realpath "$1")
sample=$(realpath "$2")
shot=${3:+$(realpath -m "$3")}

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
export HOME=$runtime/home LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
mkdir -p "$HOME/文档"
cp "$sample" "$HOME/文档/商品文案.txt"
cd "$HOME"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$runtime"' EXIT

fail() {
    echo "smoke: $*" >&2
    exit 1
}

window_of() {
    # The window's id once it is mapped, waiting up to 20 s.
    local id=""
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --pid "$1" --name "^Verbalint${VERBALINT_VERSION//./\\.}\$" 2>/dev/null | head -1 || true)
        [[ -n "$id" ]] && break
        sleep 0.1
    done
    echo "$id"
}

# Clicks at a point given in the window's own coordinates.
click() {
    local wid=$1 x=$2 y=$3
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
}

wait_exit() {
    local pid=$1
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    fail "process $pid did not end"
}

# The desktop's "Open with" hands the file over on the command line.
"$bin" "文档/商品文案.txt" &
first=$!
wid=$(window_of "$first")
[[ -n "$wid" ]] || fail "the window did not open"
echo "smoke: window open with caption $(xdotool getwindowname "$wid")"

start=$(date +%s%N)
if ! timeout 10 "$bin"; then fail "a second start did not end with status 0"; fi
elapsed=$((($(date +%s%N) - start) / 1000000))
kill -0 "$first" || fail "the first copy died when the second started"
echo "smoke: second start ended with status 0 after ${elapsed} ms; the first still runs"

# The file is in the field; press Start. The button sits at this point of
# the window's first page.
click "$wid" 377 58
sleep 2
# The first result, then Enter: the details box opens over the window, a
# second window of the program.
click "$wid" 200 106
xdotool key Return
details=""
for _ in $(seq 50); do
    for w in $(xdotool search --onlyvisible --pid "$first" --name . 2>/dev/null || true); do
        [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == 检测结果详情 ]] && details=$w
    done
    [[ -n "$details" ]] && break
    sleep 0.1
done
[[ -n "$details" ]] || fail "Enter on a result opened no details box"
echo "smoke: Enter on a result opened its details"
if [[ -n "$shot" ]]; then
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
    echo "smoke: screenshot saved to $shot"
fi
xdotool key Return
sleep 0.3

# Exit, then a new copy starts and ends the same way.
click "$wid" 556 470
wait_exit "$first" || fail "the first copy ended with status $?"
echo "smoke: Exit ended the first copy with status 0"

"$bin" &
again=$!
wid=$(window_of "$again")
[[ -n "$wid" ]] || fail "a new copy did not open after the first ended"
echo "smoke: a new copy started after the first ended"

# Closing the window in the middle of a large check ends the program at
# once, with status 0.
big=$runtime/large.txt
seq 1 400000 | sed 's/.*/第&行：采用最新技术/' >"$big"
click "$wid" 136 58
xdotool type --delay 2 "$big"
click "$wid" 377 58
sleep 0.5
kill -0 "$again" || fail "the copy died during a large check"
click "$wid" 556 470
wait_exit "$again" || fail "closing during a check ended with status $?"
echo "smoke: Exit during a large check ended the program with status 0"
echo "1 passed, 0 failed"
