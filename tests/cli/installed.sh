#!/bin/sh
# Installs the build into a fresh prefix and builds a C program against the
# installed tree: through find_package(gslscenery) (shared and static) and
# through pkg-config (gslscenery and gslscenery-static).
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

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cc -o "$work/pc_shared" "$source/consumer.c" $(pkg-config --cflags --libs gslscenery) ||
  fail "build with pkg-config gslscenery"
cc -o "$work/pc_static" "$source/consumer.c" $(pkg-config --cflags --libs gslscenery-static) ||
  fail "build with pkg-config gslscenery-static"
check "$work/pc_shared"
check "$work/pc_static"
echo "installed tree: ok"
