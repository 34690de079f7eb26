#!/bin/sh
# The real installer in line mode killed at a step of its work, on a fresh
# copy of the demo game folder: after the next start the folder is as before
# the command or as the command leaves it, byte for byte, and a start that
# undid or finished a command says so. One run takes the steps of one part
# of the command's sweep (step n is in part n mod PARTS), so that CTest runs
# the parts at once; together they take every step.
#   install_killed.sh native|windows WORK DEMO KILLED PROGRAM install|remove PART PARTS [RUNNER...]
# RUNNER runs the programs (Wine for the Windows build); KILLED is the
# installer that ends itself at a given file operation.
set -eu
kind=$1 work=$2 demo=$3 killed=$4 program=$5 command=$6 part=$7 parts=$8
shift 8
runner="$*"  # build paths hold no blanks

. "$(dirname "$0")/line_mode.sh"

rm -rf "$work"
mkdir -p "$work/temp"
game="$work/game"
# Neither TEMP nor TMP: the FAC scratch file goes to TMPDIR.
unset TEMP TMP
TMPDIR="$work/temp"
export TMPDIR

stride=1
[ "$kind" = native ] || stride=9  # each run under Wine takes a while
fresh
if [ "$command" = remove ]; then
  printf 'install\n' | $runner "$program" "$game" >/dev/null 2>&1 || fail "install failed"
fi
rm -rf "$work/start" "$work/done"
cp -R "$game" "$work/start"
printf '%s\n' "$command" | $runner "$program" "$game" >/dev/null 2>&1 || fail "$command failed"
cp -R "$game" "$work/done"
nth=$((1 + stride * part)) killed_runs=0
while :; do
  rm -rf "$game" && cp -R "$work/start" "$game"
  status=0
  printf '%s\n' "$command" | $runner "$killed" "$nth" "$game" >/dev/null 2>&1 || status=$?
  [ "$status" = 86 ] || break
  killed_runs=$((killed_runs + 1))
  run 'exit\n' "$game"  # the next start
  if ! diff -r "$work/start" "$game" >/dev/null && ! diff -r "$work/done" "$game" >/dev/null; then
    diff -r "$work/start" "$game" >&2 || true
    fail "$command killed at step $nth: neither before nor after"
  fi
  if [ -s "$work/err" ]; then
    says "$command killed at step $nth" "note: A command on the game folder was cut short"
  fi
  nth=$((nth + stride * parts))
done
# The first step past the command's last is not killed: the command ends.
[ "$status" = 0 ] || fail "$command, not killed at step $nth: exit status $status"
# Every part has steps: a sweep whose kill never comes fails here.
[ "$killed_runs" -gt 0 ] || fail "$command, part $part of $parts: no step killed"
echo "$command killed at $killed_runs steps of part $part of $parts: ok"
