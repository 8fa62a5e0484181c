#!/usr/bin/env bash
# ORVANE developer and operator entry point.
#   ./orvane.sh deps          install the Debian packages the build needs (only missing ones)
#   ./orvane.sh build         configure and build everything under build/
#   ./orvane.sh test [--asan] build and run every test through CTest
#   ./orvane.sh stage         build and lay out the runnable site under build/stage/
#   ./orvane.sh run           stage, then start the server (and the client where a display exists)
#   ./orvane.sh bench         build and run the benchmarks under bench/
#   ./orvane.sh package       build the Debian packages orvane-server and orvane-client into build/packages/
#   ./orvane.sh fuzz [secs]   build the fuzzers with clang in build-fuzz/, run each for secs (60)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
BUILD=${ORVANE_BUILD_DIR:-$ROOT/build}

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgcrypt20-dev zlib1g-dev liblua5.1-0-dev libsqlite3-dev sqlite3 libinih-dev
  unixodbc-dev tdsodbc libpq-dev postgresql rime-data-wubi libasio-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev fonts-wqy-microhei xvfb xauth poppler-utils
  dpkg-dev file
)

deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure() {
  local extra=("$@")
  if [ ! -f "$BUILD/build.ninja" ] || [ ${#extra[@]} -gt 0 ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja "${extra[@]}"
  fi
}

build() {
  deps
  configure "$@"
  cmake --build "$BUILD" -j "$(nproc)"
}

stage() {
  build
  cmake --build "$BUILD" --target stage
}

cmd=${1:-help}
shift || true
case "$cmd" in
  deps) deps ;;
  build) build "$@" ;;
  test)
    if [ "${1:-}" = "--asan" ]; then
      BUILD=$ROOT/build-asan
      build -DORVANE_ASAN=ON -DCMAKE_BUILD_TYPE=Debug
    else
      build
    fi
    cd "$BUILD"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
    ;;
  stage) stage ;;
  run)
    stage
    cd "$BUILD/stage/server"
    if [ -n "${DISPLAY:-}" ] && [ -x "$BUILD/stage/client/Client" ]; then
      (cd "$BUILD/stage/client" && ./Client &)
    fi
    exec ./Server
    ;;
  package)
    build
    (cd "$BUILD" && cpack -G DEB -B "$BUILD/packages")
    ls "$BUILD"/packages/*.deb
    ;;
  bench)
    build
    for b in "$BUILD"/bin/bench_*; do
      echo "== $(basename "$b")"
      "$b"
    done
    ;;
  fuzz)
    secs=${1:-60}
    FUZZ_BUILD=$ROOT/build-fuzz
    FUZZERS=(fuzz_frame fuzz_envelope fuzz_dataset fuzz_records fuzz_condition_guard fuzz_translator)
    PACKAGES+=(clang libclang-rt-14-dev)  # the fuzz build only
    deps
    if [ ! -f "$FUZZ_BUILD/build.ninja" ]; then
      CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DORVANE_FUZZ=ON -DORVANE_CLIENT=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$FUZZ_BUILD" -j "$(nproc)" --target "${FUZZERS[@]}"
    found=0
    for f in "${FUZZERS[@]}"; do
      target=${f#fuzz_}
      work=$FUZZ_BUILD/corpus/$target
      art=$FUZZ_BUILD/artifacts/$target/
      mkdir -p "$work" "$art"
      echo "== $f (${secs}s)"
      # New inputs go to the build's corpus; the seeds in fuzz/corpus stay as committed.
      if "$FUZZ_BUILD/bin/$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
          -print_final_stats=1 -artifact_prefix="$art" "$work" "$ROOT/fuzz/corpus/$target" \
          > "$FUZZ_BUILD/$f.log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^Done' "$FUZZ_BUILD/$f.log" || true
      else
        found=1
        echo "$f FOUND A PROBLEM: $(ls "$art")"
        grep -E 'ERROR|SUMMARY|==[0-9]+==' "$FUZZ_BUILD/$f.log" | head -5 || true
      fi
    done
    exit $found
    ;;
  *)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    [ "$cmd" = help ] || exit 2
    ;;
esac
