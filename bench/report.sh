#!/usr/bin/env bash
# report.sh - the time of `vora report` side by side with the validation it
# reports on: a generated contract return of BENCH_LINES lines (default
# 1,000,000) with 10 per cent of its records broken (100,000 error lines),
# validated with 81047 -x -q -e0 (with the default threads and with one),
# then reported with the console summary,
# --csv, --json and --html in one run.  The commands run in BENCH_REPEAT
# rounds (default 5), each round every command once, so that a busy moment
# of the machine falls on all of them alike; the table gives each command's
# median wall-clock time and its peak memory (GNU time), and the report's
# share of the validation's time.  Every report but the first compares with
# the run history that the first one wrote (.vora/), as a user's second
# report does, and the table ends with the history's bytes per error.
# Usage: bench/report.sh <build dir>; appends to <build dir>/bench/report.md.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
lines=${BENCH_LINES:-1000000}
repeat=${BENCH_REPEAT:-5}
out=$build/bench
# measure and summarise, with GNU time
source "$(dirname "$0")/timing.sh"
mkdir -p "$out/data-$lines"
vora=$build/bin/vora
data=$out/data-$lines/contract_err10.csv
[ -f "$data" ] || "$vora" gen contract --lines "$lines" --errors 10 --seed 3 --format csv > "$data"
# A working directory as a user's: the kit, and the return beside it.
run=$out/report-run
rm -rf "$run"
mkdir -p "$run"
cp "$top"/kit/*.csv "$build"/kit/*.bin "$run"/
# A copy, not a link: the report reads only a data file that lies inside
# its working directory.
cp "$data" "$run/contracts.csv"
pages=$out/report-out
mkdir -p "$pages"

rm -f "$out"/report-times-*.txt
for _ in $(seq "$repeat"); do
  measure "$out/report-times-v.txt" "$build/bin/81047" contracts.csv -x -q -e0
  measure "$out/report-times-v1.txt" env VORA_THREADS=1 "$build/bin/81047" contracts.csv -x -q -e0
  measure "$out/report-times-r.txt" "$vora" report . --csv "$pages/errors.csv" \
    --json "$pages/run.json" --html "$pages/report.html"
  measure "$out/report-times-s.txt" "$vora" report .
done
errors=$(sed -n 's/^NumberOfErrors=\([0-9]*\).*/\1/p' "$run/81047.INF")
read -r v_time v_mem < <(summarise "$out/report-times-v.txt")
read -r v1_time v1_mem < <(summarise "$out/report-times-v1.txt")
read -r r_time r_mem < <(summarise "$out/report-times-r.txt")
read -r s_time s_mem < <(summarise "$out/report-times-s.txt")
share=$(awk "BEGIN{ if ($v_time > 0) printf \"%.0f\", 100 * $r_time / $v_time; else print \"-\" }")
share1=$(awk "BEGIN{ if ($v1_time > 0) printf \"%.0f\", 100 * $r_time / $v1_time; else print \"-\" }")

{
  echo
  echo "## vora report on $lines lines, $errors errors ($(date -u +%Y-%m-%d))"
  echo
  echo "| Command (median of $repeat rounds) | Seconds | Peak memory (MiB) |"
  echo "|---|---:|---:|"
  printf '| 81047 -x -q -e0 (the validation) | %s | %d |\n' "$v_time" $((v_mem / 1024))
  printf '| the same with VORA_THREADS=1 | %s | %d |\n' "$v1_time" $((v1_mem / 1024))
  printf '| vora report: summary, CSV, JSON and HTML | %s | %d |\n' "$r_time" $((r_mem / 1024))
  printf '| vora report: summary only | %s | %d |\n' "$s_time" $((s_mem / 1024))
  echo
  echo "The report takes ${share}% of the validation's time (${share1}% of its time on"
  echo "one thread); the page is"
  echo "$(du -h "$pages/report.html" | cut -f1), the CSV $(du -h "$pages/errors.csv" | cut -f1),"
  echo "the JSON $(du -h "$pages/run.json" | cut -f1)."
  history=$run/.vora/81047.history
  if [ -f "$history" ]; then
    bytes=$(stat -c %s "$history")
    echo "The run history holds $bytes bytes for $errors errors" \
      "($(awk "BEGIN{ printf \"%.1f\", $bytes / ($errors > 0 ? $errors : 1) }") bytes an error)."
  fi
} | tee -a "$out/report.md"
