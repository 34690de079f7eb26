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
  # The scratch files went there (the lock file stays), and none is left.
  [ -f "$temp/kvgob.lck" ] || fail "$variant: the library did not use the temporary folder"
  left=$(ls -A "$temp" | grep -v '^kvgob\.lck$' || true)
  [ -z "$left" ] || fail "$variant: files left in the temporary folder: $left"
done
