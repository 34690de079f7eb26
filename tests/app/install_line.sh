#!/bin/sh
# End to end in line mode: the real installer, on fresh copies of the demo
# game folder, installs the package and removes it again; every failure ends
# with exit status 1, says which file and why, and changes no game file; a
# user's own docks definition survives; the options and usage errors;
# package folders and archives, scripted installs and upgrades. (A command
# killed at any step: install_killed.sh.)
#   install_line.sh native|windows WORK DEMO DEFINITION PROGRAM [RUNNER...]
# RUNNER runs the programs (Wine for the Windows build); DEFINITION is the
# built-in package's docks definition in the source tree.
set -eu
kind=$1 work=$2 demo=$3 definition=$4 program=$5
shift 5
runner="$*"  # build paths hold no blanks

. "$(dirname "$0")/line_mode.sh"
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

# The folder as the dialog shows it: as given, with the platform's separators
# (under Wine the Unix path is a path of drive Z:).
shown() {
  if [ "$kind" = native ]; then
    printf '%s' "$1"
  else
    printf 'Z:%s' "$1" | tr / '\\'
  fi
}
shown_game=$(shown "$game")

printf 'install\n' | $runner "$program" "$game" >"$work/out" 2>"$work/err" || fail "install: exit code $?"
expect_output "Tarvick Install tool" "Game folder: $shown_game" \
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

# The docks definition, byte for byte the built-in package's.
cmp -s "$definition" "$game/Facilities/port_tarvick_1.xml" ||
  fail "Facilities/port_tarvick_1.xml is not as expected"
# Byte for byte what the installer's earlier, hand-written Install wrote.
same_as_before() {  # folder
  printf '%s\n' \
    "358a96d67e191bf4bafebd14a221dbf7cb8b02fa73775aec0a1aea06b3b264e4  Facilities/port_tarvick_1.xml" \
    "4732e8c8940dcb76abc4a1266ad41fede775050a35754ae925e4274613b1e8da  global_layer/global_layer.csv" \
    "7e40b7e36767927bfce42e9f3a15a2090604395fd480d838d4e5c4bfbc45cfbf  global_layer/gsl.lib" \
    "91cbd44d9c5cf023cd5fc2efd91e8082e7b62a166a21c93d4ad7f2a626fcf4a9  qclocations.xml" \
    >"$work/sums"
  (cd "$1" && sha256sum -c --quiet "$work/sums") || fail "the four game files differ from the earlier Install's"
}
same_as_before "$game"

printf 'r\n' | $runner "$program" "$game" >"$work/out" 2>"$work/err" || fail "remove: exit code $?"
expect_output "Tarvick Install tool" "Game folder: $shown_game" \
  "status: Tarvick currently installed" "commands: remove exit" \
  "status: Removing Tarvick....." "commands: exit" \
  "status: Tarvick not currently installed" "commands: install exit"

cmp -s "$demo/qclocations.xml" "$game/qclocations.xml" || fail "qclocations.xml not restored"
cmp -s "$demo/global_layer/global_layer.csv" "$game/global_layer/global_layer.csv" ||
  fail "global_layer.csv not restored"
library=$(hex <"$game/global_layer/gsl.lib")
case $library in *"$(text_hex kv501)00"* | *"$(text_hex kv502)00"*) fail "a placement is left" ;; esac
[ "$(ls -A "$game/Facilities")" = ".keep" ] || fail "Facilities/ is not back to its placeholder"
diff -r "$demo" "$game" >/dev/null || fail "install then remove: the game folder is not as before"
if [ "$kind" = native ]; then
  # Only the library's lock file stays there.
  left=$(ls -A "$work/temp" | grep -v '^kvgob\.lck$' || true)
  [ -z "$left" ] || fail "files left in the temporary folder: $left"
fi
echo "install and remove: ok"

if [ "$kind" = native ]; then
  # What a killed installer left in the temporary folder (its package
  # scratch folder, named with its process) goes when the next one starts.
  sh -c 'exit 0' &
  dead=$!
  wait "$dead"
  mkdir -p "$work/temp/tarvick-package-$dead-1-zz1" "$work/temp/gsl-dry-run-$dead-1-zz2"
  echo left >"$work/temp/tarvick-package-$dead-1-zz1/0.fac"
  printf 'exit\n' | $runner "$program" "$game" >"$work/out" 2>"$work/err" || fail "start: exit code $?"
  left=$(ls -A "$work/temp" | grep -v '^kvgob\.lck$' || true)
  [ -z "$left" ] || fail "a killed command's scratch folders outlive the next start: $left"
  echo "a start clears what killed commands left: ok"
fi

# ---- Failures: exit 1, the file and the reason, no game file changed.
# The message in plain words on one line, its details on the next; on Linux
# no path in either holds a backslash.
plain() {  # what
  first='^(tarvick-install: )?error: '
  grep -qE "$first" "$work/err" || fail "$1: no message"
  grep -A1 -E "$first" "$work/err" | grep -q '^details: ' || fail "$1: no details after the message"
  if [ "$kind" = native ] && grep -qF '\' "$work/err"; then
    cat "$work/err" >&2
    fail "$1: a backslash in a message on Linux"
  fi
  if grep -E "$first" "$work/err" | grep -qiE 'GSL_|gob|edits|routine|injected'; then
    cat "$work/err" >&2
    fail "$1: the message holds the program's inner words"
  fi
}
install_fails() {  # what folder texts... (the folder is as before afterwards)
  what=$1 folder=$2
  shift 2
  run 'install\n' "$folder"
  [ "$status" = 1 ] || fail "$what: exit status $status, not 1"
  says "$what" "$@"
  plain "$what"
  unchanged "$what"
  tail -n 1 "$work/out" | grep -qF "commands: install exit" || fail "$what: not in the state of the files"
}

# A folder that holds no game: line mode cannot ask for another, so it says
# so and ends with 1 before it offers any command.
no_game() {  # what folder
  run 'install\n' "$2"
  [ "$status" = 1 ] || fail "$1: exit status $status, not 1"
  says "$1" "error: There is no game in \"$(shown "$2")\": it has no scenery library" \
    "details: there is no scenery library \"$(shown "$2/global_layer/gsl.lib")\""
  plain "$1"
  ! grep -q "commands:" "$work/out" || fail "$1: commands offered on a folder without a game"
}
no_game "a folder that does not exist" "$work/nowhere"
[ ! -e "$work/nowhere" ] || fail "the missing folder was made"
mkdir -p "$work/empty"
no_game "an empty folder" "$work/empty"
[ -z "$(ls -A "$work/empty")" ] || fail "files left in the empty folder"

fresh
rm "$game/qclocations.xml"
keep
install_fails "no quick-combat list" "$game" \
  "error: Tarvick was not installed: the game's quick-combat list \"$(shown "$game/qclocations.xml")\" is missing, and Tarvick needs it. Repair or reinstall the game, then press Install again. Nothing was changed." \
  "details: the game folder has no" "which the facilities of Tarvick go into"

# Without a Facilities folder, Install makes one for the definition, and
# Remove takes it away again.
fresh
rm -r "$game/Facilities"
keep
run 'install\nremove\n' "$game"
[ "$status" = 0 ] || fail "no Facilities folder: exit status $status: $(cat "$work/err")"
unchanged "no Facilities folder, install then remove"

# Read-only for everyone (no write bit): refused, root too.
fresh
chmod a-w "$game/global_layer/gsl.lib"
keep
install_fails "a read-only scenery library" "$game" \
  "error: The game's scenery library \"$(shown "$game/global_layer/gsl.lib")\" is read-only. Make it writable and press Install again. Nothing was changed." \
  "details: "
chmod u+w "$game/global_layer/gsl.lib"

# A temporary folder that does not exist is named, with its variable. (Wine
# sets TEMP itself: there it is set inside the Windows process.)
fresh
keep
status=0
if [ "$kind" = native ]; then
  TEMP="$work/no-temp" TMP="$work/no-temp" "$program" --install "$game" </dev/null \
    >"$work/out" 2>"$work/err" || status=$?
else
  $runner cmd /c "set TEMP=$(shown "$work/no-temp")&& set TMP=$(shown "$work/no-temp")&& $(shown "$program") --install $(shown "$game")" \
    </dev/null >"$work/out" 2>"$work/err" || status=$?
fi
[ "$status" = 1 ] || fail "a missing TEMP: exit status $status"
says "a missing TEMP" "the temporary folder \"$(shown "$work/no-temp")\" (named by TEMP) does not exist. Set TEMP to a folder you may write to"
plain "a missing TEMP"
unchanged "a missing TEMP"

# Unknown and unavailable commands are refused and count as failures.
fresh
keep
run 'frobnicate\nremove\nexit\n' "$game"
[ "$status" = 1 ] || fail "unknown commands: exit status $status, not 1"
says "unknown commands" "unknown command: frobnicate" "command not available now: remove"
unchanged "unknown commands"
run 'exit\n' "$game"
[ "$status" = 0 ] || fail "exit alone: exit status $status"

# ---- The command line.
expect_status() {  # status what arguments...
  want=$1 what=$2
  shift 2
  status=0
  $runner "$program" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = "$want" ] || fail "$what: exit status $status, not $want"
}
expect_status 0 "--help" --help
grep -q "^usage: tarvick-install" "$work/out" || fail "--help prints no usage"
expect_status 0 "--version" --version
grep -q "^tarvick-install [0-9]" "$work/out" || fail "--version prints no version"
expect_status 2 "an unknown option" -x "$game"
says "an unknown option" "unknown option: -x" "usage:"
expect_status 2 "two folders" "$game" "$game"
says "two folders" "more than one game folder"
# After --, a name with a dash is the game folder.
(cd "$work" && cp -R "$demo" ./-dash && printf 'i\n' | $runner "$program" -- -dash >out 2>err) ||
  fail "a folder named -dash after --"
grep -qa kv501 "$work/-dash/global_layer/gsl.lib" || fail "-dash was not installed"

# ---- A user's own definition survives Install then Remove byte for byte.
fresh
printf '<Facility Type="mine">\r\n</Facility>\r\n' >"$game/Facilities/port_tarvick_1.xml"
keep
run 'install\n' "$game"
[ "$status" = 0 ] || fail "install over a user's definition: exit status $status"
says "install over a user's definition" "port_tarvick_1.xml.before-tarvick"
cmp -s "$work/before/Facilities/port_tarvick_1.xml" \
  "$game/Facilities/port_tarvick_1.xml.before-tarvick" || fail "the user's definition is not kept"
same_as_before "$game"
run 'remove\n' "$game"
[ "$status" = 0 ] || fail "remove: exit status $status"
unchanged "install then remove over a user's definition"
echo "failures, options and the user's definition: ok"

# ---- A package folder: the dialog names it, installs it and removes it.
fresh
package=$(dirname "$demo")/packages/skovby
run 'install\nremove\n' --package "$package" "$game"
[ "$status" = 0 ] || fail "package install and remove: exit status $status: $(cat "$work/err")"
expect_output "Skovby Install tool" "Game folder: $shown_game" \
  "status: Skovby not currently installed" "commands: install exit" \
  "status: Installing Skovby....." "commands: exit" \
  "status: Skovby currently installed" "commands: remove exit" \
  "status: Removing Skovby....." "commands: exit" \
  "status: Skovby not currently installed" "commands: install exit"
cmp -s "$demo/qclocations.xml" "$game/qclocations.xml" || fail "package: qclocations.xml not restored"
[ ! -e "$game/global_layer/packages" ] || fail "package: the records are left"
[ "$(ls -A "$game/Facilities")" = ".keep" ] || fail "package: Facilities/ is not as it was"
run 'install\n' --package "$package" "$game"
[ "$status" = 0 ] || fail "package install: exit status $status"
grep -q '<Country Name="Denmark">' "$game/qclocations.xml" || fail "package: no Denmark"
[ -f "$game/global_layer/packages/Skovby.txt" ] || fail "package: no record"
# A folder that is no package: status 1 and the reason, nothing changed.
keep
mkdir -p "$work/no-package"
run 'install\n' --package "$work/no-package" "$game"
[ "$status" = 1 ] || fail "no package: exit status $status"
says "no package" "error: The package \"$(shown "$work/no-package")\" cannot be installed" \
  "details: " "holds no package.ini"
unchanged "no package"
run '' --package
[ "$status" = 2 ] || fail "--package without a folder: exit status $status"
says "--package without a folder" "--package needs a package folder or zip archive"
echo "package folder: ok"

# ---- The same package as its modder ships it, a zip archive with the
# folder one level down: the same dialog, the same game files.
fresh
python3 - "$package" "$work/skovby.zip" <<'PYTHON'
import os, sys, zipfile
folder, archive = sys.argv[1:]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir(folder)):
        z.write(os.path.join(folder, name), "skovby/" + name)
PYTHON
run 'install\n' --package "$package" "$game"
[ "$status" = 0 ] || fail "package folder install: exit status $status"
rm -rf "$work/from-folder" && cp -R "$game" "$work/from-folder"
fresh
run 'install\nremove\ninstall\n' --package "$work/skovby.zip" "$game"
[ "$status" = 0 ] || fail "zip install: exit status $status: $(cat "$work/err")"
expect_output "Skovby Install tool" "Game folder: $shown_game" \
  "status: Skovby not currently installed" "commands: install exit" \
  "status: Installing Skovby....." "commands: exit" \
  "status: Skovby currently installed" "commands: remove exit" \
  "status: Removing Skovby....." "commands: exit" \
  "status: Skovby not currently installed" "commands: install exit" \
  "status: Installing Skovby....." "commands: exit" \
  "status: Skovby currently installed" "commands: remove exit"
diff -r "$work/from-folder" "$game" >/dev/null || fail "zip: the game files differ from the folder's"
# A hostile archive: status 1, the archive, the entry and the reason; nothing changed.
python3 - "$work/hostile.zip" <<'PYTHON'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("package.ini", "[package]\n")
    z.writestr("../escape.fac", "x")
PYTHON
keep
run 'install\n' --package "$work/hostile.zip" "$game"
[ "$status" = 1 ] || fail "hostile zip: exit status $status"
says "hostile zip" "hostile.zip" 'entry "../escape.fac": a ".." component'
unchanged "hostile zip"
echo "package zip: ok"

# ---- Scripted installs: no dialog, exit 0 done, 1 failed, 2 usage.
script() {  # arguments...; status in $status, output in $work/out and $work/err
  status=0
  $runner "$program" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
}
fresh
log="$work/install.log"
rm -f "$log"
script --install --log "$log" "$game"
[ "$status" = 0 ] || fail "--install: exit status $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "Tarvick 1.0 is installed in \"$shown_game\"." ] ||
  fail "--install says: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--install: $(cat "$work/err")"
same_as_before "$game"
script --install --log "$log" "$game"
[ "$status" = 1 ] || fail "--install twice: exit status $status"
says "--install twice" "error: Tarvick is already installed in \"$shown_game\". Nothing was changed." "details: "
script --remove --quiet --log "$log" "$game"
[ "$status" = 0 ] || fail "--remove --quiet: exit status $status: $(cat "$work/err")"
[ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "--remove --quiet printed something"
diff -r "$demo" "$game" >/dev/null || fail "--install then --remove: the game folder is not as before"
# The log: a record of each command, the failure's with its details.
grep -cF " tarvick-install 1.0: install Tarvick 1.0 in \"$shown_game\"" "$log" | grep -qx 2 ||
  fail "the log lacks the two installs"
grep -qF " tarvick-install 1.0: remove Tarvick 1.0 in \"$shown_game\"" "$log" || fail "the log lacks the remove"
grep -qF "  done: Tarvick 1.0 is installed in \"$shown_game\"." "$log" || fail "the log lacks the install's result"
if [ "$kind" = native ]; then library_file=global_layer/gsl.lib; else library_file='global_layer\gsl.lib'; fi
grep -qF "  change: rebuild $library_file from its original and 1 package" "$log" ||
  fail "the log lacks the changes"
grep -qF "  failed: Tarvick is already installed" "$log" || fail "the log lacks the failure"
grep -qF "  details: Tarvick 1.0 is already installed in" "$log" || fail "the log lacks the details"
# Failures: a read-only library, no game, a package that is none.
chmod a-w "$game/global_layer/gsl.lib"
keep
script --install --quiet --log "$log" "$game"
[ "$status" = 1 ] || fail "--install on a read-only library: exit status $status"
says "--install on a read-only library" "error: The game's scenery library \"$(shown "$game/global_layer/gsl.lib")\" is read-only. Make it writable and run the command again. Nothing was changed." "details: "
plain "--install on a read-only library"
unchanged "--install on a read-only library"
tail -n 2 "$log" | grep -q "^  details: .*read-only" || fail "the log lacks the read-only details"
chmod u+w "$game/global_layer/gsl.lib"
script --install "$work/empty"
[ "$status" = 1 ] || fail "--install on no game: exit status $status"
says "--install on no game" "There is no game in \"$(shown "$work/empty")\""
script --remove --package "$work/no-package" "$game"
[ "$status" = 1 ] || fail "--remove of no package: exit status $status"
says "--remove of no package" "cannot be installed" "holds no package.ini"
# A package folder, installed and removed by its name.
script --install --package "$package" "$game"
[ "$status" = 0 ] || fail "--install --package: exit status $status: $(cat "$work/err")"
grep -qF "Skovby" "$work/out" || fail "--install --package says: $(cat "$work/out")"
script --remove --package "$package" "$game"
[ "$status" = 0 ] || fail "--remove --package: exit status $status: $(cat "$work/err")"
unchanged "--install then --remove of a package folder"
# Usage errors.
script --install --remove "$game"
[ "$status" = 2 ] || fail "--install --remove: exit status $status"
says "--install --remove" "exclude each other" "usage:"
script --quiet "$game"
[ "$status" = 2 ] || fail "--quiet alone: exit status $status"
script --install --log "$work" "$game"
[ "$status" = 1 ] || fail "--install with a folder as log: exit status $status"
says "a folder as log" "The log file \"$(shown "$work")\" cannot be written"
script --remove --quiet "$game"  # the install just made, to leave the folder as it was
echo "scripted installs: ok"

# ---- Upgrade: with an earlier version installed, the dialog of the later one
# offers Upgrade (and Remove) in place of Install; Upgrade replaces it in one
# command, and the game files are those of installing the later one alone.
fresh
newer=$(dirname "$demo")/packages/skovby-0.4
run 'install\n' --package "$newer" "$game"
[ "$status" = 0 ] || fail "skovby 0.4 install: exit status $status"
rm -rf "$work/newer-alone" && cp -R "$game" "$work/newer-alone"
fresh
run 'install\n' --package "$package" "$game"
[ "$status" = 0 ] || fail "skovby 0.3 install: exit status $status"
run 'upgrade\n' --package "$newer" "$game"
[ "$status" = 0 ] || fail "upgrade: exit status $status: $(cat "$work/err")"
expect_output "Skovby Install tool" "Game folder: $shown_game" \
  "status: Skovby 0.3 currently installed; Upgrade installs 0.4" "commands: upgrade remove exit" \
  "status: Upgrading Skovby....." "commands: exit" \
  "status: Skovby currently installed" "commands: remove exit"
diff -r "$work/newer-alone" "$game" >/dev/null ||
  fail "upgrade: the game files differ from installing 0.4 alone"
# The earlier version's dialog offers no Upgrade: 0.4 is installed.
run 'upgrade\n' --package "$package" "$game"
[ "$status" = 1 ] || fail "upgrade to an earlier version: exit status $status"
says "no upgrade to an earlier version" "unknown command: upgrade"
echo "package upgrade: ok"
