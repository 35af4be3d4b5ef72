#!/usr/bin/env bash
# One entry point for set-up, build, the demo render, tests and benchmarks.
#   ./build.sh demo          install what is missing, build, render the demo signal to out.wav
#   ./build.sh test [preset] install what is missing, build and run the tests (preset: release, asan, tsan)
#   ./build.sh bench         build and run the benchmarks
#   ./build.sh build [preset]
#   ./build.sh install-presets  build, then copy the factory presets into the plug-in's preset folder
#   ./build.sh fuzz [SECONDS]                build the libFuzzer targets (clang) and run each for SECONDS (60)
#   ./build.sh torture [SECONDS] [preset]    the torture run for SECONDS (60) in a build (release, asan, tsan)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev zlib1g-dev libfreetype-dev libsndfile1-dev libcli11-dev fonts-liberation2 locales)
# Only the fuzz build needs these: Debian's clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

setup() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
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

# Runs every fuzz target at once (one core each) for $1 seconds on a copy of
# its seed corpus, then prints executions and coverage per target. A crash,
# leak or sanitizer report leaves its input in build/fuzz/findings/.
fuzz() {
  local seconds="$1" dir=build/fuzz
  local pids=() names=() failed=0
  rm -rf "$dir/run" && mkdir -p "$dir/run" "$dir/findings"
  for exe in "$dir"/tests/fuzz/fuzz_*; do
    local name; name="$(basename "$exe")"; name="${name#fuzz_}"
    local work="$dir/run/$name"
    mkdir -p "$work/corpus"
    cp tests/fuzz/corpus/"$name"/* "$work/corpus/"
    local dict=()
    [ -f tests/fuzz/dict/"$name".dict ] && dict=(-dict=tests/fuzz/dict/"$name".dict)
    nice "$exe" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/$name-" "$work/corpus" >"$work/log" 2>&1 &
    pids+=($!); names+=("$name")
  done
  printf '%-14s %12s %10s %10s %8s  %s\n' target executions exec/s coverage features result
  for i in "${!pids[@]}"; do
    local name="${names[$i]}" log="$dir/run/${names[$i]}/log" result=ok
    wait "${pids[$i]}" || { result="FAILED (see $log)"; failed=1; }
    local execs rate cov ft
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
    ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
    printf '%-14s %12s %10s %10s %8s  %s\n' "$name" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" "$result"
  done
  [ "$failed" -eq 0 ] || { grep -h -A30 -m1 -E '^==[0-9]+==|ERROR|FINDING|fuzz:' "$dir"/run/*/log >&2 || true; }
  return "$failed"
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
  fuzz)
    setup "${FUZZ_PACKAGES[@]}"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$(nproc)"
    fuzz "${1:-60}"
    ;;
  torture)
    seconds="${1:-60}"
    preset="${2:-release}"
    setup; cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" --target ruz_torture
    ./build/"$preset"/tests/torture/ruz_torture "$seconds"
    ;;
  *) echo "usage: $0 demo|test [preset]|bench|build [preset]|install-presets|fuzz [SECONDS]|torture [SECONDS] [preset]|setup" >&2; exit 2 ;;
esac
