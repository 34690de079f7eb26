# What the line-mode tests of the installer share; sourced by them, after
# they set `runner` (what runs a program: Wine for the Windows build, or
# nothing), `program` (the installer), `work` (their work folder), `game`
# (the game folder they work on) and `demo` (the demo game folder).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
fresh() {  # a new copy of the demo folder at $game, and one to compare with
  rm -rf "$game" "$work/before"
  cp -R "$demo" "$game"
}
keep() { rm -rf "$work/before" && cp -R "$game" "$work/before"; }
unchanged() {  # what
  diff -r "$work/before" "$game" >/dev/null || fail "$1: the game folder changed"
}
run() {  # commands folder... ; status in $status, error output in $work/err
  commands=$1
  shift
  status=0
  printf "$commands" | $runner "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
}
says() {  # what text...
  what=$1
  shift
  for text in "$@"; do
    grep -qF -- "$text" "$work/err" || {
      cat "$work/err" >&2
      fail "$what: the message does not say \"$text\""
    }
  done
}
