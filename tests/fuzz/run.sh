#!/usr/bin/env bash
# run.sh - builds the fuzz targets with clang in build/fuzz and runs each of
# them for FUZZ_SECONDS seconds (default 60) on its seed corpus; fails when
# any target reports a crash, a timeout, a leak or a sanitizer finding.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   space-separated names to run instead of all of them
#   FUZZ_BUILD     build directory (default build/fuzz)
#   FUZZ_JOBS      build jobs (default 2)
#
# The committed seeds in tests/fuzz/corpus/<target>/ are only read; inputs
# found during a run go to <build>/corpus/<target>/, and the input of a
# finding to <build>/artifacts/<target>/.  Each target's output is kept in
# <build>/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

build=${FUZZ_BUILD:-build/fuzz}
# The targets work in scratch directories of their own: every path they are
# given is absolute.
case $build in /*) ;; *) build=$root/$build ;; esac
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-2}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "make fuzz: clang++ is needed (Debian: apt-get install clang)" >&2
  exit 1
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
  cat "$probe/log" >&2
  echo "make fuzz: the libFuzzer runtime is missing (Debian: apt-get install libclang-rt-14-dev)" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORA_FUZZ=ON -DVORA_SANITIZE=OFF >"$probe/cmake.log" ||
  { cat "$probe/cmake.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target fuzz_targets

targets=${FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}
scratch=$(mktemp -d /dev/shm/vora-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$probe" "$scratch"' EXIT
export VORA_FUZZ_TMP=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/logs"

failed=()
printf '%-20s %12s %8s %s\n' target executions corpus result
for t in $targets; do
  exe=$build/fuzz/$t
  if [ ! -x "$exe" ]; then
    echo "$t: not built" >&2
    failed+=("$t")
    continue
  fi
  seeds=$root/tests/fuzz/corpus/$t
  work=$build/corpus/$t
  artifacts=$build/artifacts/$t
  log=$build/logs/$t.log
  mkdir -p "$seeds" "$work" "$artifacts"
  set +e
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  units=$(find "$work" -type f | wc -l)
  result=ok
  if [ $rc -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|property broken' "$log"; then
    result="FAILED (exit $rc, see $log)"
    failed+=("$t")
  fi
  printf '%-20s %12s %8s %s\n' "$t" "${execs:-?}" "$units" "$result"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}" >&2
  for t in "${failed[@]}"; do
    [ -f "$build/logs/$t.log" ] && grep -m5 -E 'ERROR|runtime error|property broken|Test unit written' "$build/logs/$t.log" >&2
  done
  exit 1
fi
echo "fuzz: no findings in ${seconds}s per target"
