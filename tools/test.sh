#!/usr/bin/env bash
# `make test`: packages, both builds and every test, one phase after the other, each phase's time
# printed as it ends and all of them again at the end (also when a phase fails), so a run's cost can
# be quoted. Usage: tools/test.sh BUILD ASAN_BUILD JOBS
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
asan_build=${2:-build-asan}
jobs=${3:-$(nproc)}

summary=()
started=$SECONDS

report() {
  echo "== phase times"
  printf '%s\n' "${summary[@]}"
  printf 'phase %-28s %5d s\n' "total:" $((SECONDS - started))
  if command -v ccache >/dev/null; then
    ccache --print-stats 2>/dev/null | awk -F'\t' '
      $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
      $1 == "cache_miss" { misses = $2 }
      END { if (hits + misses > 0) printf "compiler cache: %d hits, %d misses (%.0f%% hits) since its counters were last zeroed\n", hits, misses, 100 * hits / (hits + misses) }'
  fi
}

# phase NAME COMMAND...: runs the command, records its time; a failing phase ends the run.
phase() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  local rc=$?
  summary+=("$(printf 'phase %-28s %5d s%s' "$name:" $((SECONDS - start)) "$([ $rc = 0 ] || echo "  (failed: $rc)")")")
  echo "${summary[-1]}"
  if [ $rc != 0 ]; then
    report
    exit $rc
  fi
}

configure() {
  # shellcheck disable=SC2086 # CMAKE_FLAGS holds several words
  cmake -S . -B "$1" -G Ninja ${CMAKE_FLAGS:-} "${@:2}" >/dev/null
}

command -v ccache >/dev/null && ccache --zero-stats >/dev/null
phase "packages" tools/install-deps.sh
phase "configure" configure "$build"
phase "build" cmake --build "$build" -j "$jobs"
phase "sanitizer configure" configure "$asan_build" -DTESSARY_SANITIZE=ON -DTESSARY_WITH_SHELL=OFF \
  -DTESSARY_WITH_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
# The sanitizer build runs the unit tests only, so it builds only them.
phase "sanitizer build" cmake --build "$asan_build" -j "$jobs" --target unit_tests
# Tests registered without a limit of their own get 120 s.
phase "sanitizer unit tests" bash -c "cd '$asan_build' && ctest -L unit --output-on-failure --timeout 120 -j $jobs"
phase "all tests" bash -c "cd '$build' && ctest --output-on-failure --timeout 120 -j $jobs"
report
