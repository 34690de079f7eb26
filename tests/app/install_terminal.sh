#!/bin/sh
# The terminal backend, driven through tmux: the real installer on a fresh
# copy of the demo game folder shows the not-installed state, installs on I,
# shows the installed state, exits 0 on E and leaves the terminal as it was.
# A failure shows on the dialog's message line; a terminal too small for the
# dialog says how large it must be until it grows; on a dumb terminal the
# installer works line by line.
#   install_terminal.sh WORK DEMO PROGRAM
set -eu
work=$1 demo=$2 program=$3
unset TMUX  # also when the tests themselves run inside tmux

fail() {
  echo "FAIL: $*" >&2
  if [ -S "$socket" ]; then
    echo "--- screen:" >&2
    tm capture-pane -p -t dialog >&2 || true
  fi
  exit 1
}

rm -rf "$work"
mkdir -p "$work/temp"
cp -R "$demo" "$work/game"
socket="$work/tmux.sock"  # a private server
printf '%s\n' 'set -g default-terminal screen' 'set -g status off' >"$work/tmux.conf"
tm() { tmux -S "$socket" -f "$work/tmux.conf" "$@"; }
trap 'tm kill-server >/dev/null 2>&1 || true' EXIT

# The pane's shell notes the terminal settings before and after the dialog,
# and the dialog's exit code; then it waits until the checks are done.
#   session NAME [ENVIRONMENT ASSIGNMENTS...]
# $program_args go before the game folder (paths without blanks), which is
# $folder.
program_args=""
folder="$work/game"
session() {
  name=$1
  shift
  cat >"$work/$name.sh" <<SESSION
unset TEMP TMP
export TMPDIR="$work/temp" $*
stty -g >"$work/stty.before"
"$program" $program_args "$folder"
echo \$? >"$work/rc.part" && mv "$work/rc.part" "$work/rc"
stty -g >"$work/stty.after"
echo "session over"
tmux -S "$socket" wait-for checked
SESSION
  rm -f "$work/rc"
}

# Polls the pane until `test` succeeds on its text; 20 seconds at most.
wait_for() {  # what, test command...
  what=$1
  shift
  tries=0
  until tm capture-pane -p -t dialog | "$@"; do
    tries=$((tries + 1))
    [ $tries -lt 400 ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}
shows() { grep -qF "$1"; }
lacks() { ! grep -qF "$1"; }

session main
tm new-session -d -s dialog -x 80 -y 24 "sh '$work/main.sh'"
wait_for "the not-installed state" shows "Tarvick not currently installed"
tm capture-pane -p -t dialog | shows "Tarvick Install tool" || fail "no title"
tm capture-pane -p -t dialog | shows "[ Install ]" || fail "no Install button"
# The folder line, and Folder... beside it.
tm capture-pane -p -t dialog | shows "Game folder: " || fail "no folder line"
tm capture-pane -p -t dialog | shows "[Folder...]" || fail "no Folder... button"

tm send-keys -t dialog i
wait_for "the installed state" shows "Tarvick currently installed"
grep -qa kv501 "$work/game/global_layer/gsl.lib" || fail "the airbase is not in the library"

tm send-keys -t dialog e
wait_for "the end of the session" shows "session over"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
cmp -s "$work/stty.before" "$work/stty.after" || fail "the terminal settings were not restored"
[ "$(tm display-message -p -t dialog '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(tm display-message -p -t dialog '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
tm capture-pane -p -t dialog | lacks "Tarvick Install tool" || fail "the dialog is left on the screen"
tm wait-for -S checked
tm kill-server >/dev/null 2>&1 || true
echo "terminal dialog: ok"

# A failed command: the reason on the message line, the state of the files.
rm -rf "$work/game"
cp -R "$demo" "$work/game"
rm "$work/game/qclocations.xml"
session failure
tm new-session -d -s dialog -x 100 -y 24 "sh '$work/failure.sh'"
wait_for "the not-installed state" shows "Tarvick not currently installed"
tm send-keys -t dialog i
wait_for "the failure message" shows "Tarvick was not installed"
tm capture-pane -p -t dialog | shows "qclocations.xml" || fail "the message names no file"
# The plain message, and the technical details on the line below it.
tm capture-pane -p -t dialog | tr -s '\n ' '  ' | shows "is missing, and Tarvick needs it" ||
  fail "no plain message"
tm capture-pane -p -t dialog | tr -s '\n ' '  ' | shows "the game folder has no" ||
  fail "no details"
tm capture-pane -p -t dialog | shows "Tarvick not currently installed" || fail "not in the files' state"
tm send-keys -t dialog e
wait_for "the end of the session" shows "session over"
[ "$(cat "$work/rc")" = 1 ] || fail "exit code $(cat "$work/rc") after a failure"
tm wait-for -S checked
tm kill-server >/dev/null 2>&1 || true
echo "failure on the message line: ok"

# 30 x 8 is too small: the size needed is shown until the terminal grows.
rm -rf "$work/game"
cp -R "$demo" "$work/game"
session small
tm new-session -d -s dialog -x 30 -y 8 "sh '$work/small.sh'"
wait_for "the size needed" shows "needs at least"
tm capture-pane -p -t dialog | tr -s '\n ' '  ' | shows "needs at least 48 x 11." ||
  fail "the size needed is not 48 x 11"
tm capture-pane -p -t dialog | lacks "[ Install ]" || fail "a garbled dialog at 30 x 8"
tm resize-window -t dialog -x 60 -y 12
wait_for "the dialog after the terminal grew" shows "Tarvick not currently installed"
tm capture-pane -p -t dialog | shows "Exit   ]" || fail "no Exit button after growing"
tm send-keys -t dialog e
wait_for "the end of the session" shows "session over"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
tm wait-for -S checked
tm kill-server >/dev/null 2>&1 || true
echo "small terminal: ok"

# A dumb terminal, without cursor addressing: line mode.
session dumb TERM=dumb
tm new-session -d -s dialog -x 80 -y 24 "sh '$work/dumb.sh'"
wait_for "the line mode" shows "commands: install exit"
tm capture-pane -p -t dialog | shows "status: Tarvick not currently installed" || fail "no status line"
tm send-keys -t dialog install Enter
wait_for "the installed state" shows "status: Tarvick currently installed"
tm send-keys -t dialog exit Enter
wait_for "the end of the session" shows "session over"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
grep -qa kv501 "$work/game/global_layer/gsl.lib" || fail "the airbase is not in the library"
tm wait-for -S checked
echo "dumb terminal: ok"

# With --package the dialog names the package folder and installs it.
tm kill-server >/dev/null 2>&1 || true
rm -rf "$work/game"
cp -R "$demo" "$work/game"
program_args="--package $(dirname "$demo")/packages/skovby"
session package
tm new-session -d -s dialog -x 80 -y 24 "sh '$work/package.sh'"
wait_for "the package's not-installed state" shows "Skovby not currently installed"
tm capture-pane -p -t dialog | shows "Skovby Install tool" || fail "no package title"
tm send-keys -t dialog i
wait_for "the package's installed state" shows "Skovby currently installed"
grep -qa dk601 "$work/game/global_layer/gsl.lib" || fail "the package's airbase is not in the library"
tm send-keys -t dialog e
wait_for "the end of the package session" shows "session over"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
tm wait-for -S checked
echo "package dialog: ok"

# A folder without a game: the status says so, Install and Remove are off,
# and Folder... asks for a path on the lines below the box: Esc keeps the
# folder, a typed path is taken.
tm kill-server >/dev/null 2>&1 || true
rm -rf "$work/game" "$work/empty"
cp -R "$demo" "$work/game"
mkdir -p "$work/empty"
program_args=""
folder="$work/empty"
session chooser
tm new-session -d -s dialog -x 100 -y 24 "sh '$work/chooser.sh'"
wait_for "the no-game state" shows "Not a game folder: choose the game folder"
# The folder line, shortened in its middle to fit, keeps the folder's name.
tm capture-pane -p -t dialog | grep -qE "Game folder: /.*\.\.\./empty " || fail "no folder line"
tm send-keys -t dialog i
tm send-keys -t dialog f
wait_for "the prompt" shows "Choose the game folder"
tm send-keys -t dialog -l "/nowhere"
wait_for "the typed path" shows "> /nowhere"
tm send-keys -t dialog Escape
wait_for "the prompt gone" lacks "Choose the game folder"
tm capture-pane -p -t dialog | shows "Not a game folder" || fail "Esc changed the folder"
tm send-keys -t dialog f
wait_for "the prompt again" shows "Choose the game folder"
tm send-keys -t dialog -l "$work/gamex"
tm send-keys -t dialog BSpace
tm send-keys -t dialog Enter
wait_for "the chosen folder's state" shows "Tarvick not currently installed"
tm capture-pane -p -t dialog | grep -qE "Game folder: /.*\.\.\./game " ||
  fail "the folder line is not the chosen folder"
tm send-keys -t dialog i
wait_for "the installed state" shows "Tarvick currently installed"
grep -qa kv501 "$work/game/global_layer/gsl.lib" || fail "the chosen folder was not installed"
[ -z "$(ls -A "$work/empty")" ] || fail "files left in the folder without a game"
tm send-keys -t dialog e
wait_for "the end of the chooser session" shows "session over"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
tm wait-for -S checked
echo "folder without a game and the prompt: ok"