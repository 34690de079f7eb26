#!/bin/sh
# Under Wine: every family of library routines (library_calls.exe against the
# DLL) and the installer's Install then Remove in line mode, with TEMP and TMP
# set inside the Windows process (Wine sets its own) to a plain folder, to one
# whose name the ANSI code page holds (café), to one whose name it does not
# hold (日本) and to one of 340 characters; and the installer on a game folder
# whose name the code page does not hold.
#   temp_folders.sh WINE_RUN PREFIX WORK DEMO LIBRARY_CALLS INSTALLER GSL
set -eu
run=$1 prefix=$2 work=$3 demo=$4 calls=$5 installer=$6 gsl=$7
# Wine reads Unix names and its own arguments in the locale's character set.
export LC_ALL=C.UTF-8

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
win() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$work"
mkdir -p "$work"

# A folder whose Windows path (Z: included) is 340 characters long.
long="$work/long"
while [ $((338 - ${#long})) -gt 51 ]; do long="$long/dddddddddddddddddddddddddddddddddddddddddddddddddd"; done
long="$long/$(printf "%0$((338 - ${#long} - 1))d" 0)"
[ ${#long} -eq 338 ] || fail "the long folder is ${#long} characters"

# Runs a Windows command line with TEMP and TMP set to the folder $1.
with_temp() {  # folder command-line
  "$run" "$prefix" cmd /c "set TEMP=$(win "$1")&& set TMP=$(win "$1")&& $2"
}

# The library left no scratch file in the folder (a lock file may stay).
check_temp() {  # folder what
  left=$(ls -A "$1" | grep -v '^kvgob\.lck$' || true)
  [ -z "$left" ] || fail "$2: files left in the temporary folder: $left"
}

# Install then Remove on a fresh copy of the demo game in the folder $2.
install_remove() {  # temp game what [the game folder as given]
  mkdir -p "$(dirname "$2")"
  cp -R "$demo" "$2"
  printf 'install\nremove\n' |
    with_temp "$1" "$(win "$installer") ${4:-$(win "$2")}" >"$work/out" 2>"$work/err" ||
    fail "$3: the installer's exit code is $?"
  printf '%s\n' "Tarvick Install tool" "Game folder: $(win "$2")" \
    "status: Tarvick not currently installed" "commands: install exit" \
    "status: Installing Tarvick....." "commands: exit" \
    "status: Tarvick currently installed" "commands: remove exit" \
    "status: Removing Tarvick....." "commands: exit" \
    "status: Tarvick not currently installed" "commands: install exit" >"$work/expected"
  cmp -s "$work/expected" "$work/out" || {
    diff "$work/expected" "$work/out" >&2 || true
    cat "$work/err" >&2
    fail "$3: unexpected dialog output"
  }
  for file in qclocations.xml global_layer/global_layer.csv; do
    cmp -s "$demo/$file" "$2/$file" || fail "$3: $file is not back as it was"
  done
  [ "$(ls -A "$2/Facilities")" = ".keep" ] || fail "$3: Facilities/ is not back as it was"
}

# The routines use the temporary folder set inside the process: one that is
# missing fails them, with a reason that names it.
mkdir -p "$work/calls0"
cp -R "$demo" "$work/calls0/game"
if with_temp "$work/no-such-temp" "$(win "$calls") $(win "$work/calls0")" >"$work/out" 2>&1; then
  fail "the library calls succeeded without their temporary folder"
fi
grep -q 'no-such-temp' "$work/out" || fail "no reason names the missing temporary folder"

n=0
for variant in plain café 日本 long; do
  n=$((n + 1))
  if [ "$variant" = long ]; then temp=$long; else temp="$work/temp/$variant"; fi
  mkdir -p "$temp"
  case="$work/calls$n"
  mkdir -p "$case"
  cp -R "$demo" "$case/game"
  with_temp "$temp" "$(win "$calls") $(win "$case")" >"$work/out" 2>&1 || {
    grep -v '^ok ' "$work/out" >&2
    fail "library calls with the temporary folder $variant"
  }
  tail -n 1 "$work/out"
  check_temp "$temp" "library calls, temporary folder $variant"

  install_remove "$temp" "$work/install$n/game" "installer, temporary folder $variant"
  check_temp "$temp" "installer, temporary folder $variant"
  echo "install and remove with the temporary folder $variant: ok"
done

# A game folder whose name the code page does not hold reaches the library
# by its short name.
install_remove "$work/temp/plain" "$work/島日本/game" "installer, game folder 島日本"
install_remove "$work/temp/日本" "$work/島日本2/game" "installer, game folder 島日本2 and temporary folder 日本"
echo "install and remove in the game folder 島日本: ok"

# Given by its short (8.3) name, the game folder is shown by its long one.
mkdir -p "$work/AVeryLongFolderName"
short=$("$run" "$prefix" cmd /c "for %I in ($(win "$work/AVeryLongFolderName")) do @echo %~sI" |
  tr -d '\r')
case $short in *~*) ;; *) fail "no short name for $work/AVeryLongFolderName: $short" ;; esac
install_remove "$work/temp/plain" "$work/AVeryLongFolderName/game" \
  "installer, game folder by its short name" "$short\\game"
echo "the game folder given by its short name $short is shown by its long name: ok"

# A game folder of that kind that is not there is no game folder.
printf 'install\n' | with_temp "$work/temp/plain" "$(win "$installer") $(win "$work/島無")" \
  >"$work/out" 2>"$work/err" && fail "the installer succeeded on a missing game folder"
grep -qF "There is no game in \"$(win "$work/島無")\"" "$work/err" ||
  fail "a missing game folder is not reported as such: $(cat "$work/out" "$work/err")"
echo "a missing game folder 島無: reported"

# gsl reads its command line in full and hands the library short names.
game="$work/島日本3/game"
mkdir -p "$(dirname "$game")"
cp -R "$demo" "$game"
gsl_run() {  # arguments (one command line)
  with_temp "$work/temp/日本" "$(win "$gsl") $*" >"$work/out" 2>"$work/err"
}
gsl_run place -n "$(win "$game")" airbase_triple_1 kv601 --lat 54.62 --lon -5.86 ||
  fail "gsl place --dry-run: $(cat "$work/err")"
cmp -s "$demo/global_layer/gsl.lib" "$game/global_layer/gsl.lib" || fail "a dry run changed gsl.lib"
gsl_run place "$(win "$game")" airbase_triple_1 kv601 --lat 54.62 --lon -5.86 ||
  fail "gsl place: $(cat "$work/err")"
gsl_run lookup "$(win "$game")" kv601 || fail "gsl lookup: $(cat "$work/err")"
[ "$(cat "$work/out")" = airbase_triple_1 ] || fail "gsl lookup printed $(cat "$work/out")"
gsl_run unplace "$(win "$game")" airbase_triple_1 kv601 --lat 54.62 --lon -5.86 ||
  fail "gsl unplace: $(cat "$work/err")"
gsl_run lookup "$(win "$game")" kv601 && fail "gsl lookup found a removed facility"
# A failure names the path whole.
gsl_run lookup "$(win "$work/島無")" kv601 && fail "gsl lookup succeeded on a missing folder"
grep -q '島無' "$work/err" || fail "the reason does not name the folder: $(cat "$work/err")"
check_temp "$work/temp/日本" "gsl"
echo "gsl on the game folder 島日本3 with the temporary folder 日本: ok"
