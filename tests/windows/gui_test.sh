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
#      a message box titled as the dialog, in plain words, that names the
#      file, with the technical details (screenshot); the dialog ends not
#      installed, no game file has changed and the exit code is 1
#   4. a folder without a game: the status says so, only Folder... and Exit
#      are enabled; Folder... opens the system's folder chooser (screenshot),
#      Cancel keeps the folder, a chosen game folder is shown on the folder
#      line, shortened in its middle (screenshot), and installed
#   5. --help without a console: a message box titled as the dialog, laid
#      out in paragraphs for the box (screenshot)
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

not_installed=("Tarvick not currently installed" "Exit,Folder...,Install")
installed=("Tarvick currently installed" "Exit,Folder...,Remove")
no_game=("Not a game folder: choose the game folder" "Exit,Folder...")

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
diff -u - "$work/layout.txt" <<EOF || fail "the dialog's layout differs"
client 367x128
frame dialog topmost centred
VclPanel 0,0 367x65 "Tarvick not currently installed"
Button 8,100 89x25 "Install" tabstop
Button 112,100 81x25 "Remove" tabstop
Button 272,69 89x25 "Folder..." tabstop
Button 272,100 89x25 "Exit" tabstop
VclLabel 8,69 256x25 "Game folder: $(windows_path "$game")"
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
step focus Folder...  # Remove is disabled
step key tab
step focus Exit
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
geometry=$(wine "$helper" message "Tarvick was not installed: the game's quick-combat list" |
  tr -d '\r') || fail "no failure message box titled as the dialog"
wine "$helper" message "$(windows_path "$game")\\qclocations.xml\" is missing, and Tarvick needs it. Repair or reinstall the game, then press Install again. Nothing was changed." >/dev/null ||
  fail "the message is not the plain one"
wine "$helper" message "Details:" >/dev/null || fail "the message box has no details"
wine "$helper" message "which the facilities of Tarvick go into" >/dev/null ||
  fail "the details do not give the reason"
import -window root -crop "$geometry" +repage "$work/screenshots/4-failure.png" ||
  fail "no screenshot of the message box"
echo "   screenshot 4-failure.png ($geometry)"
step dismiss
resting 5-after-failure "${not_installed[@]}"
same_files "$work/failure-before" "$game"
step click Exit
step gone
finish 1

echo "== run 4: a folder without a game, the folder line and the folder chooser"
empty="$work/not a game"
mkdir -p "$empty"
# A long game folder, shortened in the middle on the folder line.
game="$work/Games/Combat Flight Simulator 3 - the second installation/CFS3"
mkdir -p "$(dirname "$game")"
cp -r "$demo" "$game"
start "$empty"
resting 6-no-game "${no_game[@]}"
step label "Game folder: $(windows_path "$empty")" >/dev/null
step click Folder...
echo "-- the folder chooser" >&2
geometry=$(wine "$helper" chooser "Choose the game folder" | tr -d '\r') || fail "no folder chooser"
import -window root -crop "$geometry" +repage "$work/screenshots/7-chooser.png" ||
  fail "no screenshot of the chooser"
echo "   screenshot 7-chooser.png ($geometry)"
step cancel
resting 8-chooser-cancelled "${no_game[@]}"
step label "Game folder: $(windows_path "$empty")" >/dev/null
step click Folder...
step chooser "Choose the game folder" >/dev/null
step choose "$(windows_path "$game")"
resting 9-chosen "${not_installed[@]}"
echo "-- the folder line" >&2
geometry=$(wine "$helper" label "Game folder: $(windows_path "$game")" | tr -d '\r') ||
  fail "the folder line is not the chosen folder"
import -window root -crop "$geometry" +repage "$work/screenshots/10-folder-line.png" ||
  fail "no screenshot of the folder line"
echo "   screenshot 10-folder-line.png ($geometry)"
step click Install
resting 11-chosen-installed "${installed[@]}"
same_files "$work/installed-by-line" "$game"
[ -z "$(ls -A "$empty")" ] || fail "files left in the folder without a game"
step click Exit
step gone
finish

echo "== run 5: --help without a console, in a box titled as the dialog"
# No standard input, output or error at all, as when a player starts it by hand.
"$wine_run" "$prefix" "$helper" start "$(windows_path "$installer")" --help \
  </dev/null >"$work/installer.log" 2>&1 &
app_pid=$!
echo "-- the help box" >&2
geometry=$(wine "$helper" message "Installs the Tarvick facility package (an airbase and docks) into the game folder, or removes it." |
  tr -d '\r') || fail "no help box titled as the dialog, in paragraphs"
wine "$helper" message "--log FILE:  append a record of every command to FILE." >/dev/null ||
  fail "the help box lacks the options"
import -window root -crop "$geometry" +repage "$work/screenshots/12-help.png" ||
  fail "no screenshot of the help box"
echo "   screenshot 12-help.png ($geometry)"
step dismiss
wait "$app_pid" || fail "--help ended with code $?"
app_pid=''

echo "== the dialog works by mouse and keyboard, shows failures and its folder, and chooses another; screenshots in $work/screenshots"
