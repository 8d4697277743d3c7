#!/usr/bin/env bash
# check.sh - the time of `vora check` side by side with what it saves the
# user: a run of the program and a `vora report` with its page, one after
# the other, on the same return.  The return is a generated contract
# return of BENCH_LINES lines (default 1,000,000) with 2 per cent of its
# records broken, for England, validated without an error limit (-e0).
# vora check inspects it, reuses its laid-out
# working directory, validates it (-x -g1) and writes the summary and the
# page; its run stamp is taken away before each round, so that every round
# validates the return.  The commands run in BENCH_REPEAT rounds (default
# 5), each round every command once, so that a busy moment of the machine
# falls on all of them alike; the table gives each command's median
# wall-clock time, its peak memory (GNU time), and vora check's time over
# that of the two commands it stands for.
# Usage: bench/check.sh <build dir>; appends to <build dir>/bench/check.md.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
lines=${BENCH_LINES:-1000000}
repeat=${BENCH_REPEAT:-5}
out=$build/bench
# measure and summarise, with GNU time
source "$(dirname "$0")/timing.sh"
vora=$build/bin/vora
# The user's directory, with the export in it, and a working directory as
# vora init lays one out for the program and the report run side by side.
run=$out/check-run
rm -rf "$run"
mkdir -p "$run"
"$vora" gen contract --lines "$lines" --errors 2 --seed 5 --country 1 > "$run/export.csv"
"$vora" init "$run/returns" --record contract > /dev/null
ln "$run/export.csv" "$run/returns/contract/export.csv"
both="cd returns/contract && '$build/bin/81047' export.csv -x -g1 -e0; '$vora' report --html report.html"
# The working directory of vora check, laid out before the rounds.
(cd "$run" && "$vora" check export.csv --country 1 -- -e0 > /dev/null) || true
stamps=("$run"/vora-check/*-81047/.vora-batch)

rm -f "$out"/check-times-*.txt
for _ in $(seq "$repeat"); do
  measure "$out/check-times-both.txt" sh -c "$both"
  rm -f "${stamps[@]}"
  measure "$out/check-times-check.txt" "$vora" check export.csv -- -e0
done
read -r b_time b_mem < <(summarise "$out/check-times-both.txt")
read -r c_time c_mem < <(summarise "$out/check-times-check.txt")
ratio=$(awk "BEGIN{ if ($b_time > 0) printf \"%.2f\", $c_time / $b_time; else print \"-\" }")
{
  echo
  echo "## vora check on $lines lines ($(date -u +%Y-%m-%d))"
  echo
  echo "| Command (median of $repeat rounds) | Seconds | Peak memory (MiB) |"
  echo "|---|---:|---:|"
  printf '| 81047 -x -g1 -e0, then vora report --html | %s | %d |\n' "$b_time" $((b_mem / 1024))
  printf '| vora check (inspect, run, summary, page) | %s | %d |\n' "$c_time" $((c_mem / 1024))
  echo
  echo "vora check takes ${ratio} of the time of the two commands it stands for."
} | tee -a "$out/check.md"
