#!/usr/bin/env bash
# The Windows dialog under Wine on a virtual X screen. First the unit tests
# of the Windows backend; then the installer's dialog, driven through the
# window system by gui_helper.exe, on fresh copies of the demo game folder:
#
#   1. by mouse: not installed, Install, installed, Remove, not installed,
#      Exit; a screenshot of the dialog in each of these resting states
#   2. by keyboard: Tab skips the disabled button, Enter presses the focused
#      one (Install, which must write what the line mode writes), Alt-F4
#      closes the dialog
#   3. a failure: Install on a game folder without a quick-combat list shows
#      a message box that names the file (screenshot), the dialog ends not
#      installed, no game file has changed and the exit code is 1
#
# Each run leaves no FAC scratch file behind; the first two end with exit
# code 0.
# The test starts its own Xvfb and wineserver, on a Wine prefix of its own,
# and stops them, by their process ids, however it ends.
#
#   gui_test.sh WINE_RUN PREFIX WORK INSTALLER HELPER DEMO_GAME BACKEND_TEST
set -euo pipefail
usage="usage: $0 WINE_RUN PREFIX WORK INSTALLER HELPER DEMO_GAME BACKEND_TEST"
[ $# -eq 7 ] || { echo "$usage" >&2; exit 2; }
wine_run=$1 prefix=$2 work=$3 installer=$4 helper=$5 demo=$6 backend_test=$7

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -d "$demo" ] || fail "no demo game folder at $demo"
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
[ -x "$server" ] || server=/usr/lib/wine/wineserver

rm -rf "$work"
mkdir -p "$work/temp" "$work/screenshots"
xvfb_pid='' server_pid='' app_pid=''
stop() {
  local status=$?
  set +e
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  exit "$status"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP PIPE

# Polls until the command succeeds; 60 seconds at most.
wait_until() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# The X screen, on a display number that Xvfb picks as free.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# The prefix, made once; then a server of our own for this run. Wine finds
# its own fonts (the dialog's "MS Sans Serif" among them) in the prefix.
if [ ! -f "$prefix/system.reg" ]; then
  "$wine_run" "$prefix" cmd /c exit 0 >/dev/null 2>&1 || true
fi
# The prefix's server (one stays after every run, see cmake/wine-run, which
# keeps its folder under the prefix's folder) goes first.
TMPDIR=$(cd "$(dirname "$prefix")" && pwd)
export TMPDIR
WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
WINEPREFIX=$prefix timeout 120 "$server" -w ||
  fail "a Wine server of an earlier run still holds $prefix; stop it with WINEPREFIX=$prefix $server -k"
mkdir -p "$prefix/drive_c/windows/Fonts"
for font in /usr/share/wine/fonts/*; do
  if [ -e "$font" ]; then ln -sf "$font" "$prefix/drive_c/windows/Fonts/"; fi
done
WINEPREFIX=$prefix "$server" -f -p >"$work/wineserver.log" 2>&1 &
server_pid=$!

wine() {
  "$wine_run" "$prefix" "$@"
}
windows_path() {  # the Windows name of a path through Wine's drive Z:
  printf 'Z:%s' "$(realpath "$1" | tr / '\\')"
}

# Wine draws the window frame itself (there is no window manager), and the
# temporary folder is one of the test's own.
temp_windows=$(windows_path "$work/temp")
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Decorated"="N"\r\n"Managed"="N"\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n"TEMP"="%s"\r\n"TMP"="%s"\r\n' \
  "${temp_windows//\\/\\\\}" "${temp_windows//\\/\\\\}" >"$work/settings.reg"
wine regedit /S "$(windows_path "$work/settings.reg")" >/dev/null 2>&1 || fail "regedit failed"
# The earlier installer wrote its FAC records to this fixed name; the one
# engine writes none in TEMP.
fac="$work/temp/4768345.dat"

step() {  # helper command...: one step of the scenario, echoed
  echo "-- $*" >&2
  wine "$helper" "$@" || fail "step: $*"
}
resting() {  # name panel enabled: waits for the state, then takes a screenshot of the dialog
  echo "-- state $2 / $3" >&2
  local geometry
  geometry=$(wine "$helper" state "$2" "$3" | tr -d '\r') || fail "state: $2 / $3"
  import -window root -crop "$geometry" +repage "$work/screenshots/$1.png" ||
    fail "no screenshot $1"
  echo "   screenshot $1.png ($geometry)"
}
start() {  # game folder
  "$wine_run" "$prefix" "$installer" "$(windows_path "$1")" </dev/null >"$work/installer.log" 2>&1 &
  app_pid=$!  # wine-run becomes the Windows process
}
finish() {  # [code]: the installer has ended with the code (0), leaving no FAC file in TEMP
  local status=0
  wait "$app_pid" || status=$?
  app_pid=''
  [ "$status" -eq "${1:-0}" ] ||
    fail "the installer ended with code $status: $(cat "$work/installer.log")"
  [ ! -e "$fac" ] || fail "a FAC scratch file $fac was written"
}
contains() {  # file text
  grep -qF -- "$2" "$1" || fail "$1 lacks $2"
}
same_files() {  # folder folder
  diff -r "$1" "$2" >/dev/null || fail "$2 differs from $1: $(diff -rq "$1" "$2" || true)"
}

not_installed=("Tarvick not currently installed" "Install,Exit")
installed=("Tarvick currently installed" "Remove,Exit")

echo "== the Windows backend's unit tests"
mkdir -p "$work/backend-test"
(cd "$work/backend-test" && wine "$backend_test") >"$work/backend-test.log" 2>&1 ||
  fail "the backend's unit tests: $(cat "$work/backend-test.log")"
grep -E '^\[  (PASSED|FAILED) ' "$work/backend-test.log" | tr -d '\r'

# What the line mode writes on Install (the line-mode end-to-end test checks
# those files): the dialog must write the same bytes.
echo "== the line mode's Install, for comparison"
cp -r "$demo" "$work/installed-by-line"
printf 'install\n' | wine "$installer" "$(windows_path "$work/installed-by-line")" \
  >"$work/line.log" 2>&1 || fail "line mode: $(cat "$work/line.log")"
grep -q '^status: Tarvick currently installed' "$work/line.log" ||
  fail "line mode did not install: $(cat "$work/line.log")"

echo "== run 1: the mouse"
game="$work/game-mouse"
cp -r "$demo" "$game"
start "$game"
resting 1-not-installed "${not_installed[@]}"
# The window as the form layout gives it, in pixels, and its controls in tab order.
step layout | tr -d '\r' >"$work/layout.txt"
diff -u - "$work/layout.txt" <<'EOF' || fail "the dialog's layout differs"
client 367x100
frame dialog topmost centred
VclPanel 0,0 367x65 "Tarvick not currently installed"
Button 8,72 89x25 "Install" tabstop
Button 112,72 81x25 "Remove" tabstop
Button 272,72 89x25 "Exit" tabstop
EOF
step click Install
resting 2-installed "${installed[@]}"
# The game files as the Install command leaves them: changed, and the very
# bytes that the line mode writes.
[ "$(wc -c <"$game/Facilities/port_tarvick_1.xml")" -eq 747 ] || fail "no facility definition"
contains "$game/global_layer/gsl.lib" kv501
contains "$game/global_layer/gsl.lib" kv502
contains "$game/qclocations.xml" '<Airbase ID="kv501"'
contains "$game/global_layer/global_layer.csv" ',kv501,'
same_files "$work/installed-by-line" "$game"
step click Remove
resting 3-removed "${not_installed[@]}"
# Remove undoes every edit.
same_files "$demo" "$game"
step click Exit
step gone
finish

echo "== run 2: the keyboard"
game="$work/game-keyboard"
cp -r "$demo" "$game"
start "$game"
step state "${not_installed[@]}" >/dev/null
step focus Install
step key tab
step focus Exit  # Remove is disabled
step key tab
step focus Install
step key enter
step state "${installed[@]}" >/dev/null
step focus Remove  # Install is disabled now: the focus moved on
same_files "$work/installed-by-line" "$game"
step key alt-f4
step gone
finish

echo "== run 3: a failure"
game="$work/game-failure"
cp -r "$demo" "$game"
rm "$game/qclocations.xml"
cp -r "$game" "$work/failure-before"
start "$game"
step state "${not_installed[@]}" >/dev/null
step click Install
echo "-- message box" >&2
geometry=$(wine "$helper" message "Install failed" | tr -d '\r') || fail "no failure message box"
wine "$helper" message "qclocations.xml" >/dev/null || fail "the message names no file"
import -window root -crop "$geometry" +repage "$work/screenshots/4-failure.png" ||
  fail "no screenshot of the message box"
echo "   screenshot 4-failure.png ($geometry)"
step dismiss
resting 5-after-failure "${not_installed[@]}"
same_files "$work/failure-before" "$game"
step click Exit
step gone
finish 1

echo "== the dialog works by mouse and keyboard and shows failures; screenshots in $work/screenshots"
