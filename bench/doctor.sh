#!/usr/bin/env bash
# doctor.sh - the time and memory of `vora inspect` and `vora fix` side by
# side with `81047 -q` (one thread, and the default workers) on the same
# return: a generated contract return of BENCH_LINES lines (default
# 1,000,000), clean, with 10 % of its lines breaking rules, and the
# same return as a spreadsheet saves it with semicolons between the fields
# (which fix turns into commas), with CR LF line ends (which fix keeps),
# with dates written dd/mm/yyyy and proportions as plain numbers (which
# fix --dates --numbers writes as the record wants, after a first pass
# over the file), and as "Unicode text" saves it, in UTF-16 (which fix
# writes one byte a character).  Memory is taken at a tenth of the lines
# too, to show that it stays flat.  The commands run in BENCH_REPEAT rounds
# (default 5), each round every command once, so that a busy moment of the
# machine falls on all of them alike; the table gives each command's median
# wall-clock time, the medians of its ratios to the program's on one
# thread and with the default workers in the same round (paired rounds;
# the doctor shares a file's lines out as the program does, and `vora fix`
# is meant to take at most 1.5 times the default validation), and its peak
# memory (GNU time).
# Usage: bench/doctor.sh <build dir>; appends to <build dir>/bench/doctor.md.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
lines=${BENCH_LINES:-1000000}
repeat=${BENCH_REPEAT:-5}
out=$build/bench
# measure and summarise, with GNU time
source "$(dirname "$0")/timing.sh"
# The commands take tens of milliseconds, below GNU time's hundredths: the
# wall-clock time is taken around the run in nanoseconds, the peak memory
# from GNU time.
measure() {
  local into=$1
  shift
  local from to
  from=$(date +%s%N)
  (cd "$run" && /usr/bin/time -f "%M" -o "$out/timing-$$.txt" "$@" >/dev/null 2>&1) || true
  to=$(date +%s%N)
  echo "$(awk "BEGIN{printf \"%.4f\", ($to - $from) / 1e9}") $(tail -n 1 "$out/timing-$$.txt")" >> "$into"
}
# The median of the ratios of the times of file $1 to those of file $2,
# round by round.
paired() {
  paste -d ' ' "$1" "$2" | awk '{ print ($3 > 0 ? $1 / $3 : 0) }' | sort -g |
    awk '{ r[NR] = $1 } END { printf "%.2f", (NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2) }'
}
vora=$build/bin/vora
# A working directory as a user's: the kit, and the returns in it.
run=$out/doctor-run
rm -rf "$run"
mkdir -p "$run"
cp "$top"/kit/*.csv "$build"/kit/*.bin "$run"/
small=$((lines / 10))
"$vora" gen contract --lines "$lines" --seed 1 > "$run/clean.csv"
"$vora" gen contract --lines "$small" --seed 1 > "$run/small.csv"
"$vora" gen contract --lines "$lines" --seed 1 --errors 10 > "$run/errors.csv"
tr , ';' < "$run/clean.csv" > "$run/semicolons.csv"
sed 's/$/\r/' "$run/clean.csv" > "$run/crlf.csv"
awk -F, -v OFS=, '{ $22 = substr($22, 7, 2) "/" substr($22, 5, 2) "/" substr($22, 1, 4)
  if ($14 ~ /^[0-9]+\.0$/) $14 = $14 + 0; print }' "$run/clean.csv" > "$run/dates.csv"
iconv -f ASCII -t UTF-16 < "$run/clean.csv" > "$run/utf16.csv"

names=(program program_workers inspect fix fix_new inspect_errors fix_errors inspect_semicolons
  fix_semicolons inspect_crlf fix_crlf inspect_dates fix_dates inspect_utf16 fix_utf16
  inspect_small fix_small)
rm -f "$out"/doctor-times-*.txt
for _ in $(seq "$repeat"); do
  measure "$out/doctor-times-program.txt" env VORA_THREADS=1 "$build/bin/81047" clean.csv -q
  measure "$out/doctor-times-program_workers.txt" "$build/bin/81047" clean.csv -q
  measure "$out/doctor-times-inspect.txt" "$vora" inspect clean.csv
  measure "$out/doctor-times-fix.txt" "$vora" fix clean.csv -o out.csv
  # The same onto a name no file has: no file to replace (replacing one of
  # 150 MB costs the file system tens of milliseconds at the rename).
  rm -f "$run/new.csv"
  measure "$out/doctor-times-fix_new.txt" "$vora" fix clean.csv -o new.csv
  measure "$out/doctor-times-inspect_errors.txt" "$vora" inspect errors.csv
  measure "$out/doctor-times-fix_errors.txt" "$vora" fix errors.csv -o out.csv
  measure "$out/doctor-times-inspect_semicolons.txt" "$vora" inspect semicolons.csv
  measure "$out/doctor-times-fix_semicolons.txt" "$vora" fix semicolons.csv -o out.csv
  measure "$out/doctor-times-inspect_crlf.txt" "$vora" inspect crlf.csv
  measure "$out/doctor-times-fix_crlf.txt" "$vora" fix crlf.csv -o out.csv
  measure "$out/doctor-times-inspect_dates.txt" "$vora" inspect dates.csv
  measure "$out/doctor-times-fix_dates.txt" "$vora" fix dates.csv -o out.csv --dates --numbers
  measure "$out/doctor-times-inspect_utf16.txt" "$vora" inspect utf16.csv
  measure "$out/doctor-times-fix_utf16.txt" "$vora" fix utf16.csv -o out.csv
  measure "$out/doctor-times-inspect_small.txt" "$vora" inspect small.csv
  measure "$out/doctor-times-fix_small.txt" "$vora" fix small.csv -o out.csv
done
cmp -s "$run/out.csv" "$run/small.csv" || echo "doctor.sh: the repaired copy is not the return" >&2

declare -A label=(
  [program]="VORA_THREADS=1 81047 -q"
  [program_workers]="81047 -q, default workers"
  [inspect_errors]="vora inspect, 10 % of lines breaking rules"
  [fix_errors]="vora fix -o OUT, 10 % of lines breaking rules"
  [inspect]="vora inspect"
  [fix]="vora fix -o OUT"
  [fix_new]="vora fix -o OUT, OUT not there before"
  [inspect_semicolons]="vora inspect, ';' between fields"
  [fix_semicolons]="vora fix -o OUT, ';' to ','"
  [inspect_crlf]="vora inspect, CR LF line ends"
  [fix_crlf]="vora fix -o OUT, CR LF line ends"
  [inspect_dates]="vora inspect, dd/mm/yyyy dates and plain numbers"
  [fix_dates]="vora fix -o OUT --dates --numbers"
  [inspect_utf16]="vora inspect, UTF-16"
  [fix_utf16]="vora fix -o OUT, UTF-16 to one byte a character"
  [inspect_small]="vora inspect, $small lines"
  [fix_small]="vora fix -o OUT, $small lines"
)
{
  echo
  echo "## vora inspect and vora fix on $lines lines ($(date -u +%Y-%m-%d))"
  echo
  echo "| Command (median of $repeat rounds) | Seconds | Ratio to 81047, one thread (paired median) | Ratio to 81047, default workers (paired median) | Peak memory (MiB) |"
  echo "|---|---:|---:|---:|---:|"
  for n in "${names[@]}"; do
    read -r t m < <(summarise "$out/doctor-times-$n.txt")
    ratio=$(paired "$out/doctor-times-$n.txt" "$out/doctor-times-program.txt")
    w_ratio=$(paired "$out/doctor-times-$n.txt" "$out/doctor-times-program_workers.txt")
    printf '| %s | %s | %s | %s | %.1f |\n' "${label[$n]}" "$t" "$ratio" "$w_ratio" \
      "$(awk "BEGIN{print $m / 1024}")"
  done
} | tee -a "$out/doctor.md"
