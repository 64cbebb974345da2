#!/usr/bin/env bash
# The installer under wine: a silent install for the current user puts the
# two programs, the model of Chinese text, the uninstaller, a Start-menu
# entry and an uninstall record in place, and the installed
# verbalint-scan.exe runs; a silent uninstall takes all of it away again.
#
# usage: installer_test.sh SETUP.exe
# (WINEPREFIX and LC_ALL come from the environment)
set -euo pipefail
setup=$(realpath "$1")
export WINEDEBUG=${WINEDEBUG:--all}

fail() {
    echo "installer: $*" >&2
    exit 1
}

user_dir=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
programs=$(wine cmd /c 'echo %APPDATA%\Microsoft\Windows\Start Menu\Programs' 2>/dev/null | tr -d '\r')
install_dir=$(winepath -u "$user_dir\\Programs\\Verbalint")
menu_dir=$(winepath -u "$programs\\Verbalint")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Verbalint'

wine "$setup" /S
wineserver -w
for f in verbalint.exe verbalint-scan.exe chi_sim.traineddata uninstall.exe README.txt LICENSE.txt; do
    [[ -f "$install_dir/$f" ]] || fail "$f was not installed in $install_dir"
done
[[ -f "$menu_dir/Verbalint.lnk" ]] || fail "no Start-menu entry in $menu_dir"
wine reg query "$key" /v DisplayVersion 2>/dev/null | grep -qF "$VERBALINT_VERSION" || fail "no uninstall record"
version=$(wine "$install_dir/verbalint-scan.exe" --version | tr -d '\r')
[[ "$version" == "$VERBALINT_VERSION" ]] || fail "the installed verbalint-scan.exe says \"$version\""
echo "installer: silent install into $install_dir, with a Start-menu entry and an uninstall record"

# The uninstaller copies itself away and runs from there; wait for it.
wine "$install_dir/uninstall.exe" /S
wineserver -w
[[ ! -e "$install_dir" ]] || fail "$install_dir is still there: $(ls "$install_dir")"
[[ ! -e "$menu_dir" ]] || fail "the Start-menu entry is still there"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall record is still there"; fi
echo "installer: silent uninstall removed all of it"
echo "1 passed, 0 failed"
