#!/bin/sh
# End to end in line mode: the real installer, on a fresh copy of the demo
# game folder, installs the package and removes it again; then, with
# --package, the demo package folder beside the demo game.
#   install_line.sh native|windows WORK DEMO PROGRAM [ARGS...]
# PROGRAM [ARGS...] runs the installer (under Wine for the Windows build).
set -eu
kind=$1 work=$2 demo=$3
shift 3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
hex() { od -An -v -tx1 | tr -d ' \n'; }
text_hex() { printf '%s' "$1" | hex; }
# The facility placement record of a facility at heading 0 and altitude 0:
# tag 2, latitude and longitude fields, zeros, the name and the ID each after
# its 16-bit length, six zero bytes and the altitude.
record_hex() {  # name id latitude-field longitude-field (hex bytes as stored)
  printf '02000000%s%s%s%02x00%s%02x00%s%s' "$3" "$4" 00000000000000000000000000000000 \
    "${#1}" "$(text_hex "$1")" "${#2}" "$(text_hex "$2")" 00000000000000000000
}

rm -rf "$work"
mkdir -p "$work/temp"
game="$work/game"
cp -R "$demo" "$game"
# Neither TEMP nor TMP: the FAC scratch file goes to TMPDIR.
unset TEMP TMP
TMPDIR="$work/temp"
export TMPDIR

expect_output() {  # expected lines...
  printf '%s\n' "$@" >"$work/expected"
  cmp -s "$work/expected" "$work/out" || {
    diff "$work/expected" "$work/out" >&2 || true
    fail "unexpected dialog output"
  }
}

printf 'install\n' | "$@" "$game" >"$work/out" 2>"$work/err" || fail "install: exit code $?"
expect_output "Tarvick Install tool" \
  "status: Tarvick not currently installed" "commands: install exit" \
  "status: Installing Tarvick....." "commands: exit" \
  "status: Tarvick currently installed" "commands: remove exit"

# The airbase and the docks are placed in the scenery library.
library=$(hex <"$game/global_layer/gsl.lib")
airbase=$(record_hex airbase_triple_1 kv501 4c75502e b3c3d4fb)
docks=$(record_hex port_tarvick_1 kv502 6ee2552e 287dd2fb)
case $library in *"$airbase"*) ;; *) fail "no airbase placement in gsl.lib" ;; esac
case $library in *"$docks"*) ;; *) fail "no docks placement in gsl.lib" ;; esac

# The quick-combat list has the new city, last in Great Britain (the first
# country of the demo), with the airbase line.
tab=$(printf '\t')
cr=$(printf '\r')
awk -v block="$tab$tab<City Name=\"Tarvick\">$cr
$tab$tab$tab<Airbase ID=\"kv501\" Lat=\"N54*37'30.0000\" Lon=\"W5*51'45.0000\" Terrain=\"CFS3Europe\" GlobalLayer=\"CFS3Europe1943\"/>$cr
$tab$tab</City>$cr" \
  '!done && $0 == "\t</Country>\r" { print block; done = 1 } { print }' \
  "$demo/qclocations.xml" >"$work/expected"
cmp -s "$work/expected" "$game/qclocations.xml" || fail "qclocations.xml is not as expected"

# The table has the airbase's row at its end.
{
  cat "$demo/global_layer/global_layer.csv"
  printf '%s\r\n' "airbase,triple,1,N54*37'30.0000,W5*51'45.0000,0.000000,0.000000,Tarvick,kv501,,,Great Britain,Tarvick,,,,,,,,no"
} >"$work/expected"
cmp -s "$work/expected" "$game/global_layer/global_layer.csv" ||
  fail "global_layer.csv is not as expected"

# The docks definition, with LF line ends.
{
  printf '%s\n' '<Facility Type="" Flags="isShipyard" OuterDistance="10001">' "$tab$tab<Units>"
  for unit in '#destroyer" Position="-1000.0 200.0" Angle="45.00' \
    '#auxiliary" Position="800.0 0.0" Angle="225.00' \
    '#auxiliary" Position="-670.0 -400.0" Angle="40.00' \
    '#destroyer" Position="950.0 -400.0" Angle="40.00' \
    '#destroyer" Position="600.0 850.0" Angle="140.00' \
    '#auxiliary" Position="-800.0 600.0" Angle="150.00' \
    '#auxiliary" Position="870.0 400.0" Angle="40.00' \
    '#destroyer" Position="750.0 500.0" Angle="210.00' \
    '#auxiliary" Position="770.0 400.0" Angle="40.00' \
    '#cruiser" Position="0.0 50.0" Angle="210.00'; do
    printf '%s\n' "$tab$tab<Unit Type=\"$unit\"/>"
  done
  printf '%s\n' "$tab$tab</Units>" '</Facility>'
} >"$work/expected"
[ "$(wc -c <"$work/expected")" -eq 747 ] || fail "the expected definition is not 747 bytes"
cmp -s "$work/expected" "$game/Facilities/port_tarvick_1.xml" ||
  fail "Facilities/port_tarvick_1.xml is not as expected"

printf 'r\n' | "$@" "$game" >"$work/out" 2>"$work/err" || fail "remove: exit code $?"
expect_output "Tarvick Install tool" \
  "status: Tarvick currently installed" "commands: remove exit" \
  "status: Removing Tarvick....." "commands: exit" \
  "status: Tarvick not currently installed" "commands: install exit"

cmp -s "$demo/qclocations.xml" "$game/qclocations.xml" || fail "qclocations.xml not restored"
cmp -s "$demo/global_layer/global_layer.csv" "$game/global_layer/global_layer.csv" ||
  fail "global_layer.csv not restored"
library=$(hex <"$game/global_layer/gsl.lib")
case $library in *"$(text_hex kv501)00"* | *"$(text_hex kv502)00"*) fail "a placement is left" ;; esac
[ "$(ls -A "$game/Facilities")" = ".keep" ] || fail "Facilities/ is not back to its placeholder"
if [ "$kind" = native ]; then
  # Only the library's lock file stays there.
  left=$(ls -A "$work/temp" | grep -v '^kvgob\.lck$' || true)
  [ -z "$left" ] || fail "files left in the temporary folder: $left"
fi

# A package folder: the dialog names it, installs it beside nothing else and
# removes it again.
package=$(dirname "$demo")/packages/skovby
printf 'install\nremove\n' | "$@" --package "$package" "$game" >"$work/out" 2>"$work/err" ||
  fail "package install: exit code $?"
expect_output "Skovby Install tool" \
  "status: Skovby not currently installed" "commands: install exit" \
  "status: Installing Skovby....." "commands: exit" \
  "status: Skovby currently installed" "commands: remove exit" \
  "status: Removing Skovby....." "commands: exit" \
  "status: Skovby not currently installed" "commands: install exit"
[ ! -s "$work/err" ] || fail "package install: $(cat "$work/err")"
cmp -s "$demo/qclocations.xml" "$game/qclocations.xml" || fail "qclocations.xml not restored"
[ ! -e "$game/global_layer/packages" ] || fail "the package records are left"
[ "$(ls -A "$game/Facilities")" = ".keep" ] || fail "Facilities/ is not back to its placeholder"

printf 'install\n' | "$@" --package "$package" "$game" >"$work/out" 2>"$work/err" ||
  fail "package install: exit code $?"
grep -q '<Country Name="Denmark">' "$game/qclocations.xml" || fail "no Denmark in qclocations.xml"
[ -f "$game/global_layer/packages/Skovby.txt" ] || fail "no record of the package"

# A folder that is no package: exit status 1 and the reason, nothing changed.
mkdir -p "$work/empty"
cp "$game/global_layer/gsl.lib" "$work/gsl.lib.before"
status=0
printf 'install\n' | "$@" --package "$work/empty" "$game" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "a folder that is no package: exit code $status"
grep -q 'holds no package.ini' "$work/err" || fail "no reason given: $(cat "$work/err")"
cmp -s "$work/gsl.lib.before" "$game/global_layer/gsl.lib" || fail "the library changed"
echo "install and remove: ok"
