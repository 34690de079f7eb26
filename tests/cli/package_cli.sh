#!/bin/sh
# gsl package end to end on a copy of the demo game folder: install, list
# and status in JSON, a dry run that writes nothing, remove, a skeleton that
# installs, and the exit status of a failure (1) and of a usage error (2).
#   package_cli.sh WORK DEMO_GAME PACKAGE_FOLDER GSL [RUNNER...]
set -eu
work=$1 demo=$2 package=$3 gsl=$4
shift 4
runner="$*"  # build paths hold no blanks

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
run() {  # arguments...; status in $status, output in $work/out and $work/err
  status=0
  $runner "$gsl" package "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
}
json() {  # python expression over the output, parsed as `j`
  python3 -c "import json,sys; j=json.load(open(sys.argv[1])); sys.exit(0 if ($1) else 1)" \
    "$work/out" || fail "JSON check failed: $1: $(cat "$work/out")"
}

rm -rf "$work"
mkdir -p "$work"
# Relative paths: a Windows program takes an argument that starts with '/'
# for an option.
cp -R "$demo" "$work/game"
cp -R "$work/game" "$work/before"
cp -R "$package" "$work/skovby"
cd "$work"
work=. game=game package=skovby

run install "$package" "$game" --dry-run --json
[ "$status" = 0 ] || fail "dry run: status $status: $(cat "$work/err")"
json 'j["ok"] and j["dry_run"] and "write global_layer\\packages\\Skovby.txt" in j["changes"]'
diff -r "$work/before" "$game" >/dev/null || fail "the dry run changed the game folder"
# Every file the install changes, with its entries and lines (the paths with
# the separators of the program's platform).
json 'all(c in [f.replace("\\", "/") for f in j["file_changes"]] for c in [
  "game/Facilities/port_skovby_1.xml: new file (426 bytes)",
  "game/global_layer/global_layer.csv: line added: airbase,single,1,N55*23\x270.0000,E10*18\x270.0000,90.000000,45.000000,Skovby,dk601,,,Denmark,Skovby,,,,,,,,no",
  "game/global_layer/gsl.lib: entry added 2e81c.gob (173 bytes)",
  "game/global_layer/packages/Skovby.txt: new file (506 bytes)"])
  and len([c for c in j["file_changes"] if "qclocations.xml: line added" in c]) == 5
  and any("Airbase ID=\"dk601\"" in c for c in j["file_changes"])'
run install "$package" "$game" --dry-run
[ "$status" = 0 ] || fail "dry run: status $status: $(cat "$work/err")"
grep -q "^What changes, file by file:$" "$work/out" || fail "no changes by file: $(cat "$work/out")"
[ "$(grep -c 'qclocations.xml: line added' "$work/out")" = 5 ] || fail "dry run: $(cat "$work/out")"

run install "$package" "$game"
[ "$status" = 0 ] || fail "install: status $status: $(cat "$work/err")"
grep -qx "installed Skovby 0.3" "$work/out" || fail "install: $(cat "$work/out")"
run list "$game" --json
json '[p["name"] for p in j["packages"]] == ["Skovby"] and j["packages"][0]["installed"]'
run status Skovby "$game" --json
json 'j["recorded"] and j["installed"] and j["facilities"] == ["dk601", "dk602"]'

run install "$package" "$game"
[ "$status" = 1 ] || fail "a second install: status $status"
grep -q "^gsl: Skovby 0.3 is already installed" "$work/err" || fail "no reason: $(cat "$work/err")"
run install "$package" "$game" --json
json 'not j["ok"] and j["kind"] == "conflict" and [p["kind"] for p in j["problems"]] == ["installed"]'
run install "$package"
[ "$status" = 2 ] || fail "no game folder: status $status"

run new harbour --json
json 'j["ok"] and j["name"] == "harbour"'
run install harbour "$game"
[ "$status" = 0 ] || fail "the skeleton does not install: $(cat "$work/err")"

cp -R "$game" "$work/installed"
run remove "$package" "$game" --dry-run
[ "$status" = 0 ] || fail "remove --dry-run: status $status: $(cat "$work/err")"
grep -q "Skovby.txt: file removed" "$work/out" || fail "remove --dry-run: $(cat "$work/out")"
[ "$(grep -c 'qclocations.xml: line removed' "$work/out")" = 5 ] || fail "remove --dry-run: $(cat "$work/out")"
diff -r "$work/installed" "$game" >/dev/null || fail "the removal's dry run changed the game folder"
run remove "$package" "$game"
[ "$status" = 0 ] || fail "remove: status $status: $(cat "$work/err")"
run remove harbour "$game"
[ "$status" = 0 ] || fail "remove by name: status $status: $(cat "$work/err")"
run list "$game" --json
json 'j["packages"] == []'
cmp -s "$work/before/qclocations.xml" "$game/qclocations.xml" || fail "qclocations.xml not as before"
diff -r "$work/before" "$game" >/dev/null || fail "install then remove: the game folder is not as before"

# Another program's change of the library is not built over; adopt keeps it.
run install "$package" "$game"
$runner "$gsl" place "$game" radar_chain_1 uu001 --lat 49.5 --lon 1.2 </dev/null ||
  fail "gsl place"
run remove Skovby "$game" --json
[ "$status" = 1 ] || fail "remove over another program's change: status $status"
json 'j["kind"] == "conflict" and "gsl.lib" in j["error"] and j["problems"] == []'
run adopt "$game"
[ "$status" = 0 ] || fail "adopt: status $status: $(cat "$work/err")"
run remove Skovby "$game"
[ "$status" = 0 ] || fail "remove after adopt: status $status: $(cat "$work/err")"
[ "$($runner "$gsl" lookup "$game" uu001 </dev/null | tr -d '\r')" = radar_chain_1 ] ||
  fail "the adopted change is gone"

# gsl recover: nothing pending, then a journal it cannot trust.
status=0
$runner "$gsl" recover "$game" >"$work/out" 2>"$work/err" </dev/null || status=$?
[ "$status" = 0 ] || fail "recover with nothing pending: status $status"
grep -q "no command was cut short" "$work/out" || fail "recover: $(cat "$work/out")"
printf 'not a journal\n' >"$game/tarvick.journal"
status=0
$runner "$gsl" recover "$game" --undo >"$work/out" 2>"$work/err" </dev/null || status=$?
[ "$status" = 1 ] || fail "recover of a foreign journal: status $status"
grep -q "is not one this installer wrote" "$work/err" || fail "recover: $(cat "$work/err")"
[ "$(cat "$game/tarvick.journal")" = "not a journal" ] || fail "the foreign journal was touched"
# Several at once, all or nothing; check on a zip archive, and its exit
# status: 1 for errors (each listed on standard output), 0 for warnings
# alone; a usage error for an install without a package.
rm -rf "$game" && cp -R "$work/before" "$game"
run install "$package" harbour "$game"
[ "$status" = 0 ] || fail "two at once: status $status: $(cat "$work/err")"
grep -qx "installed Skovby 0.3 and harbour 0.1" "$work/out" || fail "two at once: $(cat "$work/out")"
run remove Skovby NoSuch "$game" --json
[ "$status" = 1 ] || fail "a missing one of two: status $status"
json 'j["kind"] == "not found" and [p["kind"] for p in j["problems"]] == ["installed"]'
run list "$game" --json
json '[p["name"] for p in j["packages"]] == ["Skovby", "harbour"]'
python3 -c "
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir(sys.argv[1])):
        z.write(os.path.join(sys.argv[1], name), 'skovby/' + name)
" "$package" "$work/skovby.zip"
run check "$work/skovby.zip"
[ "$status" = 0 ] || fail "check of a zip: status $status: $(cat "$work/out")"
grep -qx "Skovby: ok" "$work/out" || fail "check of a zip: $(cat "$work/out")"
run check "$work/skovby.zip" "$game" --json
[ "$status" = 1 ] || fail "check of an installed one: status $status"
json 'not j["ok"] and j["problems"][0]["kind"] == "installed"'
run verify "$game"
[ "$status" = 0 ] || fail "verify: status $status: $(cat "$work/out")"
run install "$game"
[ "$status" = 2 ] || fail "install without a package: status $status"
run remove Skovby harbour "$game"
[ "$status" = 0 ] || fail "two removed at once: status $status: $(cat "$work/err")"
diff -r "$work/before" "$game" >/dev/null || fail "two at once: the game folder is not as before"
echo "gsl package: ok"
