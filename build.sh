#!/usr/bin/env bash
# The project's one entry point; it sets up what a fresh Debian machine lacks.
#
#   ./build.sh test [native|sanitize|windows]...
#       builds and runs the tests: a normal build with warnings as errors, one
#       with AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
#       cross build under Wine (all three when none is named)
#   ./build.sh bench [SIZE_MB...]
#       builds the library and times its routines on synthetic scenery
#       libraries (1, 16, 64 and 256 MB unless sizes are named) next to cp +
#       sync and cat of the same file; never run by the tests
#   ./build.sh demo [ARGS...]
#       builds the installer, copies the demo game folder to a fresh place
#       under build/ and starts the installer on that copy
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
          libncurses-dev tmux locales g++-mingw-w64-x86-64 wine64 fonts-wine xvfb imagemagick)

setup() {
  local missing=()
  for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  if ((${#missing[@]})); then
    echo "== installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
      "${missing[@]}"
  fi
  # A decimal-comma locale, so that the tests can show that none changes a byte.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: no de_DE locale"
  fi
}

configure_and_build() {  # folder, cmake options...
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

run_native() {
  echo "== native build"
  configure_and_build build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGSL_BUILD_BENCHMARKS=ON
  ctest --test-dir build/native --output-on-failure -j "$jobs"
}

run_sanitize() {
  echo "== sanitizer build"
  configure_and_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DGSL_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
}

run_windows() {
  echo "== Windows cross build, tests under Wine"
  configure_and_build build/windows -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
  # Create the Wine prefix once, before the tests run in parallel.
  "$root/cmake/wine-run" "$root/build/windows/wineprefix" cmd /c exit 0 >/dev/null 2>&1 || true
  local status=0
  ctest --test-dir build/windows --output-on-failure -j 4 || status=$?
  WINEPREFIX="$root/build/windows/wineprefix" "$(command -v wineserver ||
    echo /usr/lib/wine/wineserver64)" -k 2>/dev/null || true
  return $status
}

command=${1:-test}
[ $# -gt 0 ] && shift
case "$command" in
  test)
    setup
    parts=("$@")
    ((${#parts[@]})) || parts=(native sanitize windows)
    for part in "${parts[@]}"; do
      case "$part" in
        native) run_native ;;
        sanitize) run_sanitize ;;
        windows) run_windows ;;
        *) echo "unknown part: $part" >&2; exit 2 ;;
      esac
    done
    echo "== all tests passed"
    ;;
  bench)
    setup
    configure_and_build build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGSL_BUILD_BENCHMARKS=ON
    exec "$root/build/native/bin/library_bench" "$root/build/bench-work" "$@"
    ;;
  demo)
    setup
    configure_and_build build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo
    copy="$root/build/demo-game"
    rm -rf "$copy"
    cp -r "$root/demo/game" "$copy"
    echo "== starting the installer on $copy"
    exec "$root/build/native/bin/tarvick-install" "$copy" "$@"
    ;;
  *)
    echo "usage: $0 test [native|sanitize|windows]... | bench [SIZE_MB...] | demo" >&2
    exit 2
    ;;
esac
