# What the scripts that drive verbalint.exe under wine share: a run on an
# X server of its own (Xvfb) unless one is there, and the helpers that read
# the window through window_probe.exe and act on it with xdotool.
#
# Sourced right after the script has read its arguments, with them:
#   name=smoke bin=... ; source "$(dirname "$0")/wine_window.sh" "$@"
# screen (WIDTHxHEIGHTxDEPTH) sizes the X server, 1024x768x24 unless set.

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 ${screen:-1024x768x24} -noreset" "$0" "$@"
fi
export WINEDEBUG=${WINEDEBUG:--all}

fail() {
    echo "$name: $*" >&2
    exit 1
}

probe() {
    wine "$bin/window_probe.exe" "$@" 2>/dev/null | tr -d '\r'
}

# Waits up to 30 s for a probe's answer to be the given text.
wait_for() {
    local want=$1 got=""
    shift
    for _ in $(seq 150); do
        got=$(probe "$@" || true)
        [[ "$got" == "$want" ]] && return 0
        sleep 0.2
    done
    fail "$* is \"$got\", not \"$want\""
}

click() {
    local at
    at=$(probe center "$1") || fail "no $1"
    # shellcheck disable=SC2086
    xdotool mousemove --sync $at click 1
}

# The colours on the screen, or within the rectangle WxH+X+Y given, one a
# line as ImageMagick's histogram gives them.
screen_colours() {
    import -window root ${1:+-crop "$1" +repage} png:- 2>/dev/null |
        convert png:- -format %c histogram:info:- 2>/dev/null || true
}
