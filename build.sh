#!/usr/bin/env bash
# The project's one entry point; it sets up what a fresh Debian machine lacks.
#
#   ./build.sh test [structure|native|sanitize|windows|fuzz]...
#       checks the structure of the tree against its build (the targets'
#       links and the includes, private headers, file lengths), then builds
#       and runs the tests: a normal build with warnings as errors, one
#       with AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
#       cross build under Wine, and a clang build with the fuzz targets, which
#       replays their seed corpora and fuzzes each from its seeds with a
#       fixed seed and a fixed number of runs, so that a commit always gives
#       the same result (all five when none is named)
#   ./build.sh fuzz [SECONDS]
#       the clang build and its tests, then every fuzz target for SECONDS
#       (default 600) at once; inputs that fail are kept under
#       build/fuzz/artifacts/
#   ./build.sh bench [BENCHMARK OPTIONS...]
#       the native build with the benchmarks, then every benchmark program;
#       library_bench times every routine on libraries of 1 to 256 MB next to
#       cp + sync and cat (GSL_BENCH_SIZES="1 16" for other sizes, in MB)
#   ./build.sh demo [ARGS...]
#       installs only what the programs need (a compiler, CMake, Ninja,
#       ncurses and the libraries they link), builds the programs and no
#       test, copies the demo game folder to a fresh place under build/ and
#       starts the installer on that copy
#   ./build.sh release
#       the Windows zip (build/release/tarvick-VERSION-win64.zip) and the
#       Linux tarball (build/release/tarvick-VERSION-linux-x86_64.tar.gz):
#       programs, libraries, header, README and licence
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
# Runs of each fuzz target in the test part.
GSL_FUZZ_RUNS=${GSL_FUZZ_RUNS:-20000}
# GSL_JOBS caps the parallel jobs (a machine shared by several builds).
jobs=${GSL_JOBS:-$(nproc 2>/dev/null || echo 2)}

# What the programs need: the demo and the release install these only.
program_packages=(cmake ninja-build g++ libncurses-dev libcli11-dev nlohmann-json3-dev libexpat1-dev
                  libxxhash-dev zlib1g-dev)
# The Windows programs, cross-compiled.
windows_packages=(g++-mingw-w64-x86-64 libz-mingw-w64-dev)
# What the tests need besides: test frameworks, Wine and a screen for the
# Windows build, clang for fuzzing, and the tools that check the output.
packages=("${program_packages[@]}" "${windows_packages[@]}" pkg-config libgtest-dev libgmock-dev
          googletest libbenchmark-dev tmux locales wine64 fonts-wine xvfb imagemagick
          clang libclang-rt-14-dev llvm librsvg2-bin python3 zip chromium)

setup() {  # packages...
  local missing=()
  for pkg in "$@"; do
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
}

setup_tests() {
  setup "${packages[@]}"
  # A decimal-comma locale, so that the tests can show that none changes a byte.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: no de_DE locale"
  fi
}

# Stops the Wine server of every prefix of the Windows build: each one stays
# for the runs of its prefix (cmake/wine-run).
stop_wine_servers() {
  local server
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  [ -x "$server" ] || server=/usr/lib/wine/wineserver
  for prefix in "$root"/build/windows/wineprefix*/; do
    [ -d "$prefix" ] && WINEPREFIX="${prefix%/}" TMPDIR="$root/build/windows" "$server" -k \
      2>/dev/null || true
  done
}

configure_and_build() {  # folder, cmake options...
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

native_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGSL_BUILD_TESTS=ON -DGSL_BUILD_BENCHMARKS=ON)
windows_options=(-DCMAKE_BUILD_TYPE=Release -DGSL_BUILD_TESTS=ON
                 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake")
fuzz_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGSL_FUZZ=ON -DGSL_BUILD_TESTS=ON)

# The structure check needs only the configured builds whose targets differ
# (native, fuzz and Windows): the targets each lists (BUILD/targets.tsv) and
# the sources.
run_structure() {
  echo "== structure"
  cmake -S "$root" -B build/native -G Ninja "${native_options[@]}" >/dev/null
  CC=clang CXX=clang++ cmake -S "$root" -B build/fuzz -G Ninja "${fuzz_options[@]}" >/dev/null
  cmake -S "$root" -B build/windows -G Ninja "${windows_options[@]}" >/dev/null
  python3 "$root/cmake/check_structure.py" "$root" build/native/targets.tsv build/fuzz/targets.tsv \
    build/windows/targets.tsv
}

run_native() {
  echo "== native build"
  configure_and_build build/native "${native_options[@]}"
  ctest --test-dir build/native --output-on-failure -j "$jobs"
}

run_sanitize() {
  echo "== sanitizer build"
  configure_and_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DGSL_SANITIZE=ON -DGSL_BUILD_TESTS=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
}

run_windows() {
  echo "== Windows cross build, tests under Wine"
  configure_and_build build/windows "${windows_options[@]}"
  # Create the Wine prefix once, before the tests run in parallel; its server
  # then serves them all.
  "$root/cmake/wine-run" "$root/build/windows/wineprefix" cmd /c exit 0 >/dev/null 2>&1 || true
  # Up to 8 programs at once (the long ones case by case, tests/CMakeLists.txt):
  # the prefix's one Wine server keeps up with that many.
  local status=0
  ctest --test-dir build/windows --output-on-failure -j $((jobs < 8 ? jobs : 8)) || status=$?
  stop_wine_servers
  return $status
}

# The clang build with the fuzz targets (and every test, built with clang).
build_fuzz() {
  echo "== clang build with the fuzz targets"
  CC=clang CXX=clang++ configure_and_build build/fuzz "${fuzz_options[@]}"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
}

# Runs every fuzz target at once with the options given (after the corpus
# folders), each from its committed seeds; inputs that fail are kept under
# build/fuzz/artifacts/. $1 is the folder where new inputs go.
fuzz_targets() {
  local corpus=$1
  shift
  mkdir -p build/fuzz/artifacts
  local pids=() names=() status=0
  for seeds in fuzz/corpus/*/; do
    local name
    name=$(basename "$seeds")
    mkdir -p "$corpus/$name"
    "build/fuzz/bin/$name" "$@" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/artifacts/$name-" \
      "$corpus/$name" "$seeds" >"build/fuzz/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "${names[$i]}: $(grep -o 'stat::number_of_executed_units: [0-9]*' \
        "build/fuzz/${names[$i]}.log" | grep -o '[0-9]*$') inputs, no fault"
    else
      status=1
      echo "${names[$i]}: FAILED, see build/fuzz/${names[$i]}.log" >&2
      tail -n 30 "build/fuzz/${names[$i]}.log" >&2
    fi
  done
  return $status
}

# The test part: the same commit always gives the same result. Each target
# starts from its committed seeds alone (a fresh folder for what it finds),
# with a fixed seed and a fixed number of runs; no time bound decides it.
run_fuzz_fixed() {
  build_fuzz
  echo "== fuzzing each target for $GSL_FUZZ_RUNS runs from seed 1"
  rm -rf build/fuzz/fixed-corpus
  fuzz_targets build/fuzz/fixed-corpus -seed=1 -runs="$GSL_FUZZ_RUNS" -timeout=120
}

# The open-ended search: each target for $1 seconds, with a random seed, its
# findings kept in build/fuzz/corpus/<target> for the next search.
run_fuzz() {
  build_fuzz
  echo "== fuzzing each target for $1 s"
  fuzz_targets build/fuzz/corpus -max_total_time="$1" -timeout=20
}

command=${1:-test}
[ $# -gt 0 ] && shift
case "$command" in
  test)
    setup_tests
    parts=("$@")
    ((${#parts[@]})) || parts=(structure native sanitize windows fuzz)
    for part in "${parts[@]}"; do
      started=$SECONDS
      case "$part" in
        structure) run_structure ;;
        native) run_native ;;
        sanitize) run_sanitize ;;
        windows) run_windows ;;
        fuzz) run_fuzz_fixed ;;
        *) echo "unknown part: $part" >&2; exit 2 ;;
      esac
      echo "== $part: $((SECONDS - started)) s"
    done
    echo "== all tests passed"
    ;;
  fuzz)
    setup_tests
    run_fuzz "${1:-600}"
    echo "== fuzzing found no fault"
    ;;
  bench)
    setup_tests
    configure_and_build build/native "${native_options[@]}"
    mkdir -p build/native/bench/work
    for program in build/native/bin/*_bench; do
      echo "== $(basename "$program")"
      (cd build/native/bench/work && "$root/$program" "$@")
    done
    ;;
  demo)
    setup "${program_packages[@]}"
    # The programs only: no test, no benchmark.
    cmake -S "$root" -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DGSL_BUILD_TESTS=OFF -DGSL_BUILD_BENCHMARKS=OFF
    cmake --build build/native -j "$jobs" --target tarvick-install gsl
    copy="$root/build/demo-game"
    rm -rf "$copy"
    cp -r "$root/demo/game" "$copy"
    echo "== starting the installer on $copy"
    exec "$root/build/native/bin/tarvick-install" "$copy" "$@"
    ;;
  release)
    setup "${program_packages[@]}" "${windows_packages[@]}"
    cmake -S "$root" -B build/release/linux -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DGSL_BUILD_TESTS=OFF -DGSL_BUILD_BENCHMARKS=OFF
    cmake --build build/release/linux -j "$jobs" --target package-tarball
    cmake -S "$root" -B build/release/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DGSL_BUILD_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
    cmake --build build/release/windows -j "$jobs" --target package-zip
    cp build/release/linux/tarvick-*.tar.gz build/release/windows/tarvick-*-win64.zip build/release/
    echo "== release archives:"
    ls -l build/release/tarvick-*
    ;;
  *)
    echo "usage: $0 test [structure|native|sanitize|windows|fuzz]... | fuzz [SECONDS] | bench | demo | release" >&2
    exit 2
    ;;
esac
