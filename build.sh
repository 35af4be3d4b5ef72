#!/usr/bin/env bash
# One entry point for set-up, build, the demo render, tests and benchmarks.
#   ./build.sh demo          install what is missing, build, render the demo signal to out.wav
#   ./build.sh test [preset] install what is missing, build and run the tests (preset: release, asan, tsan)
#   ./build.sh bench         build and run the benchmarks
#   ./build.sh build [preset]
#   ./build.sh install-presets  build, then copy the factory presets into the plug-in's preset folder
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev zlib1g-dev libfreetype-dev libsndfile1-dev libcli11-dev fonts-liberation2 locales)

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

build() {
  local preset="${1:-release}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}

cmd="${1:-demo}"
shift || true
case "$cmd" in
  setup) setup ;;
  build) setup; build "${1:-release}" ;;
  demo)
    setup; build release
    ./build/release/host/ruzeruvodo-host render --signal demo --out out.wav "$@"
    ;;
  test)
    preset="${1:-release}"
    setup; build "$preset"
    ctest --preset "$preset"
    ;;
  bench)
    setup; build release
    export RUZERUVODO_APP_SUPPORT="${RUZERUVODO_APP_SUPPORT:-$(mktemp -d)}"
    for b in build/release/bench/*/ruz_bench_*; do "$b"; done
    ;;
  install-presets)
    setup; build release
    tools/install_presets.sh build/release/host/ruzeruvodo-host build/release/RUZERUvodo.component
    ;;
  *) echo "usage: $0 demo|test [preset]|bench|build [preset]|install-presets|setup" >&2; exit 2 ;;
esac
