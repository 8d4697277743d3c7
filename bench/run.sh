#!/usr/bin/env bash
# Benchmarks of the two programs on generated returns of 1,000,000 lines,
# side by side with a bare field split (mawk) and the I/O floor (wc -l), the
# scaling of both over worker counts on 1,000,000 and 10,000,000 lines, the
# machine's floor for a threaded run (eight one-thread runs of an eighth of
# the return each, at once), and a batch of small returns run side by side.
# Usage: bench/run.sh <build dir>; writes <build dir>/bench/results.md.
#
# BENCH_LINES sets the line count of the large returns, BENCH_HUGE_LINES
# that of the largest (default 10,000,000; 0 leaves them out), RUNS the
# rounds of timed runs (at least 5; the largest returns take HUGE_RUNS,
# default 3), BENCH_BASE a bin directory of other builds of the programs to
# time side by side (for a before/after comparison).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
out=$build/bench
lines=${BENCH_LINES:-1000000}
huge=${BENCH_HUGE_LINES:-10000000}
mkdir -p "$out"
# Generated returns are kept per line count, so that a run with another
# BENCH_LINES never reuses them.
data=$out/data-$lines
mkdir -p "$data"

# mawk is the baseline, GNU time measures each command's own peak memory,
# valgrind (callgrind) counts instructions.
missing=""
command -v mawk >/dev/null 2>&1 || missing="$missing mawk"
[ -x /usr/bin/time ] || missing="$missing time"
command -v valgrind >/dev/null 2>&1 || missing="$missing valgrind"
if [ -n "$missing" ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update && $sudo_cmd apt-get install -y $missing
fi

vora=$build/bin/vora
for f in csv tab fixed; do
  [ -f "$data/contract_clean.$f" ] || "$vora" gen contract --lines "$lines" --seed 1 --format "$f" > "$data/contract_clean.$f"
  [ -f "$data/person_clean.$f" ] || "$vora" gen person --lines "$lines" --seed 2 --format "$f" > "$data/person_clean.$f"
  [ -f "$data/contract_err10.$f" ] || "$vora" gen contract --lines "$lines" --errors 10 --seed 3 --format "$f" > "$data/contract_err10.$f"
done
if [ "$huge" -gt 0 ]; then
  mkdir -p "$out/data-$huge"
  [ -f "$out/data-$huge/contract_clean.csv" ] || "$vora" gen contract --lines "$huge" --seed 1 --format csv > "$out/data-$huge/contract_clean.csv"
  [ -f "$out/data-$huge/person_clean.csv" ] || "$vora" gen person --lines "$huge" --seed 2 --format csv > "$out/data-$huge/person_clean.csv"
fi
# Small returns: memory at 10,000 lines, start-up at 20, the batch of 5,000
# line returns, and the line counts whose instruction difference gives the
# cost of a line.
for n in 20 5000 10000 100000; do
  [ -f "$out/contract_$n.csv" ] || "$vora" gen contract --lines "$n" --seed 1 --format csv > "$out/contract_$n.csv"
  [ -f "$out/person_$n.csv" ] || "$vora" gen person --lines "$n" --seed 2 --format csv > "$out/person_$n.csv"
done

# A working directory that holds the kit, as a user's would.
kit_directory() {
  mkdir -p "$1"
  cp "$top"/kit/*.csv "$1"/
  cp "$build"/kit/*.bin "$1"/ 2>/dev/null || true
}
for p in 81047 81046; do
  kit_directory "$out/run$p"
done

# The batch: fifteen working directories, each validating its 5,000-line
# returns one after another, all fifteen at once.
for k in $(seq -w 1 15); do
  for p in 81047 81046; do
    kit_directory "$out/batch$p/$k"
  done
  cp "$out/contract_5000.csv" "$out/batch81047/$k/return.csv"
  cp "$out/person_5000.csv" "$out/batch81046/$k/return.csv"
done

# The machine's parallel floor: the clean returns cut into eighths at line
# ends, each validated on one thread in a working directory of its own, all
# eight at once; no hand-off between threads, so a threaded run's processor
# time over theirs is what the pipeline itself costs.
for rec in contract person; do
  [ -f "$data/${rec}_eighth_07" ] || split -n l/8 -d "$data/${rec}_clean.csv" "$data/${rec}_eighth_"
done
[ -f "$data/contract_err10_eighth_07" ] ||
  split -n l/8 -d "$data/contract_err10.csv" "$data/contract_err10_eighth_"
for k in 0 1 2 3 4 5 6 7; do
  for p in 81047 81046; do
    kit_directory "$out/eighths$p/$k"
  done
done

python3 "$top/bench/measure.py" --bin "$build/bin" --out "$out" --data "$data" --lines "$lines" \
  ${BENCH_BASE:+--base "$BENCH_BASE"} \
  $([ "$huge" -gt 0 ] && echo --huge-data "$out/data-$huge" --huge-lines "$huge")
if [ -x "$build/bin/vora_microbench" ]; then
  "$build/bin/vora_microbench" --benchmark_min_time=0.2 | tee -a "$out/results.md"
fi
bash "$top/bench/report.sh" "$build" | tee -a "$out/results.md"
bash "$top/bench/batch.sh" "$build" | tee -a "$out/results.md"
bash "$top/bench/doctor.sh" "$build" | tee -a "$out/results.md"
bash "$top/bench/crosscheck.sh" "$build" | tee -a "$out/results.md"
bash "$top/bench/check.sh" "$build" | tee -a "$out/results.md"
echo "Results written to $out/results.md"
