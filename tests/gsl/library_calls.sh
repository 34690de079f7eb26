#!/bin/sh
# Every family of routines through the shared library, with TEMP set to a
# plain folder, to folders with names beyond ASCII (bytes, passed through as
# they are) and to one of 340 characters.
#   library_calls.sh WORK DEMO LIBRARY_CALLS
set -eu
work=$1 demo=$2 calls=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
long="$work/long"
while [ $((340 - ${#long})) -gt 51 ]; do long="$long/dddddddddddddddddddddddddddddddddddddddddddddddddd"; done
long="$long/$(printf "%0$((340 - ${#long} - 1))d" 0)"
[ ${#long} -eq 340 ] || fail "the long folder is ${#long} characters"

# The routines use the temporary folder: one that is missing fails them,
# with a reason that names it.
mkdir -p "$work/calls0"
cp -R "$demo" "$work/calls0/game"
if TEMP="$work/no-such-temp" TMP="$work/no-such-temp" "$calls" "$work/calls0" >"$work/out" 2>&1; then
  fail "the library calls succeeded without their temporary folder"
fi
grep -q 'no-such-temp' "$work/out" || fail "no reason names the missing temporary folder"

n=0
for variant in plain café 日本 long; do
  n=$((n + 1))
  if [ "$variant" = long ]; then temp=$long; else temp="$work/temp/$variant"; fi
  mkdir -p "$temp" "$work/calls$n"
  cp -R "$demo" "$work/calls$n/game"
  TEMP=$temp TMP=$temp "$calls" "$work/calls$n" >"$work/out" 2>&1 || {
    grep -v '^ok ' "$work/out" >&2
    fail "library calls with the temporary folder $variant"
  }
  tail -n 1 "$work/out"
  # No scratch file is left there (a lock file may stay).
  left=$(ls -A "$temp" | grep -v '^kvgob\.lck$' || true)
  [ -z "$left" ] || fail "$variant: files left in the temporary folder: $left"
done
