#!/bin/sh
# The terminal backend, driven through tmux: the real installer on a fresh
# copy of the demo game folder shows the not-installed state, installs on I,
# shows the installed state, exits 0 on E and leaves the terminal as it was.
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
cat >"$work/session.sh" <<SESSION
unset TEMP TMP
export TMPDIR="$work/temp"
stty -g >"$work/stty.before"
"$program" "\$@" "$work/game"
echo \$? >"$work/rc.part" && mv "$work/rc.part" "$work/rc"
stty -g >"$work/stty.after"
echo "session over"
tmux -S "$socket" wait-for checked
SESSION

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

tm new-session -d -s dialog -x 80 -y 24 "sh '$work/session.sh'"
wait_for "the not-installed state" shows "Tarvick not currently installed"
tm capture-pane -p -t dialog | shows "Tarvick Install tool" || fail "no title"
tm capture-pane -p -t dialog | shows "[ Install ]" || fail "no Install button"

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

# With --package the dialog names the package and installs it.
tm kill-server >/dev/null 2>&1 || true
rm -f "$work/rc"
package=$(dirname "$demo")/packages/skovby
tm new-session -d -s dialog -x 80 -y 24 "sh '$work/session.sh' --package '$package'"
wait_for "the package's not-installed state" shows "Skovby not currently installed"
tm capture-pane -p -t dialog | shows "Skovby Install tool" || fail "no package title"
tm send-keys -t dialog i
wait_for "the package's installed state" shows "Skovby currently installed"
grep -qa dk601 "$work/game/global_layer/gsl.lib" || fail "the package's airbase is not in the library"
tm send-keys -t dialog e
wait_for "the end of the package session" shows "session over"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
tm wait-for -S checked
echo "terminal dialog: ok"
