#!/bin/sh
# Installs the build into a fresh prefix and builds a C program against the
# installed tree: through find_package(gslscenery) (shared and static) and
# through pkg-config (gslscenery and gslscenery-static), and runs the
# README's pkg-config example as it stands.
#   installed.sh BUILD WORK SOURCE
set -eu
build=$1 work=$2 source=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work/run"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"
for file in bin/gsl bin/tarvick-install lib/libgslscenery.so lib/libgslscenery_static.a \
  include/gsl/gsl.h lib/cmake/gslscenery/gslsceneryConfig.cmake \
  lib/pkgconfig/gslscenery.pc lib/pkgconfig/gslscenery-static.pc; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
# No internal header goes with the public one.
[ "$(ls "$prefix/include/gsl")" = "gsl.h" ] || fail "more than gsl.h installed"
"$prefix/bin/gsl" --version >/dev/null || fail "the installed gsl does not run"

printf '%s\n' "create 1" "get 1" "size 114" "missing 0" "reason given" >"$work/expected"
check() {  # program
  rm -f "$work/run/"*
  LD_LIBRARY_PATH="$prefix/lib" TMPDIR="$work/run" TEMP="$work/run" "$1" "$work/run" >"$work/out" ||
    fail "$1 exited with $?"
  cmp -s "$work/expected" "$work/out" || {
    diff "$work/expected" "$work/out" >&2 || true
    fail "$1: unexpected output"
  }
}

cmake -S "$source" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" ||
  fail "configure against the CMake package"
cmake --build "$work/consumer" >"$work/build.log" || fail "build against the CMake package"
check "$work/consumer/consumer_shared"
check "$work/consumer/consumer_static"

# The README's pkg-config example, as it stands, with the tree installed
# where it says ($HOME/gsl), in a shell that has not set up anything.
readme=$source/../../../README.md
sed -n '/^<!-- The block below is run as it stands by tests\/cli\/installed.sh. -->$/,/^```$/p' \
  "$readme" | sed '1,2d;$d' >"$work/example.sh"
[ -s "$work/example.sh" ] || fail "no pkg-config example in $readme"
grep -q "pkg-config" "$work/example.sh" || fail "the example is not the pkg-config one"
mkdir -p "$work/home" "$work/example"
cmake --install "$build" --prefix "$work/home/gsl" >/dev/null || fail "cmake --install into HOME"
cp "$source/consumer.c" "$work/example/my_tool.c"
(cd "$work/example" && env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH HOME="$work/home" TMPDIR="$work/run" \
  TEMP="$work/run" sh -e "$work/example.sh") >"$work/example.out" 2>"$work/example.err" ||
  fail "the README's pkg-config example fails: $(cat "$work/example.err")"
cat "$work/expected" "$work/expected" | cmp -s - "$work/example.out" || {
  diff "$work/expected" "$work/example.out" >&2 || true
  fail "the README's pkg-config example: unexpected output"
}
echo "installed tree: ok"
