#!/usr/bin/env bash
# crosscheck.sh - the time and memory of `vora crosscheck` on a pair of
# BENCH_CROSS_CONTRACTS contract lines (default 1,000,000: two contracts a
# person) against the BENCH_CROSS_CONTRACTS / 2 person lines of their
# staff, side by side with the validation of the same contract file with the
# default workers (81047 -q) and on one thread (VORA_THREADS=1); and the
# same pair with every STAFFID 150 bytes long, and with every contract line
# of another INSTID, whose keys must not cost more memory.  The commands run
# in BENCH_REPEAT rounds (default 5), each round every command once; the
# table gives each command's median wall-clock time and its peak memory (GNU
# time), the crosscheck's time against the default validation's (target: at
# most 1.5 x) and its memory per key beyond a floor of 32 MiB (budget: 48
# bytes a key).
# Usage: bench/crosscheck.sh <build dir>; appends to <build dir>/bench/crosscheck.md.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
contracts=${BENCH_CROSS_CONTRACTS:-1000000}
repeat=${BENCH_REPEAT:-5}
out=$build/bench
# measure and summarise, with GNU time
source "$(dirname "$0")/timing.sh"
vora=$build/bin/vora
# The pair: each generated contract once more with another CONTID (the
# person's second contract), and the person return of exactly their staff.
data=$out/cross-$contracts
mkdir -p "$data"
if [ ! -f "$data/contract.csv" ] || [ ! -f "$data/person.csv" ]; then
  "$vora" gen contract --lines $((contracts / 2)) --seed 5 --format csv |
    awk -F, -v OFS=, '{ print; $5 = $5 "B"; print }' > "$data/contract.csv"
  "$vora" gen person --staff-from "$data/contract.csv" --seed 6 > "$data/person.csv"
fi
# 150-byte STAFFIDs (the staff identifier and 137 more digits), and an
# INSTID of its own on every contract line.
long=$(printf '7%.0s' $(seq 137))
if [ ! -f "$data/contract-long.csv" ] || [ ! -f "$data/person-long.csv" ] || [ ! -f "$data/contract-varied.csv" ]; then
  awk -F, -v OFS=, -v tail="$long" '{ $4 = $4 tail; print }' "$data/contract.csv" > "$data/contract-long.csv"
  awk -F, -v OFS=, -v tail="$long" '{ $3 = $3 tail; print }' "$data/person.csv" > "$data/person-long.csv"
  awk -F, -v OFS=, '{ $2 = "I" NR; print }' "$data/contract.csv" > "$data/contract-varied.csv"
fi
run=$out/cross-run
rm -rf "$run"
mkdir -p "$run"
cp "$top"/kit/*.csv "$build"/kit/*.bin "$run"/

rm -f "$out"/cross-times-*.txt
for _ in $(seq "$repeat"); do
  measure "$out/cross-times-v.txt" "$build/bin/81047" "$data/contract.csv" -q
  measure "$out/cross-times-v1.txt" env VORA_THREADS=1 "$build/bin/81047" "$data/contract.csv" -q
  measure "$out/cross-times-x.txt" "$vora" crosscheck "$data/person.csv" "$data/contract.csv"
  measure "$out/cross-times-xl.txt" "$vora" crosscheck "$data/person-long.csv" "$data/contract-long.csv"
  measure "$out/cross-times-xv.txt" "$vora" crosscheck "$data/person.csv" "$data/contract-varied.csv" --csv "$run/varied.csv"
done
status=0
"$vora" crosscheck "$data/person.csv" "$data/contract.csv" > "$out/cross-console.txt" || status=$?
persons=$(wc -l < "$data/person.csv")
lines=$(wc -l < "$data/contract.csv")
keys=$((persons + lines))
read -r v_time v_mem < <(summarise "$out/cross-times-v.txt")
read -r v1_time v1_mem < <(summarise "$out/cross-times-v1.txt")
read -r x_time x_mem < <(summarise "$out/cross-times-x.txt")
read -r xl_time xl_mem < <(summarise "$out/cross-times-xl.txt")
read -r xv_time xv_mem < <(summarise "$out/cross-times-xv.txt")
ratio=$(awk "BEGIN{ if ($v_time > 0) printf \"%.2f\", $x_time / $v_time; else print \"-\" }")
per_key() { awk "BEGIN{ printf \"%.1f\", ($1 - 32768) * 1024 / $keys }"; }
budget=$(( (48 * keys) / 1048576 + 32 ))

{
  echo
  echo "## vora crosscheck on $lines contract lines against $persons person lines ($(date -u +%Y-%m-%d))"
  echo
  echo "| Command (median of $repeat rounds) | Seconds | Peak memory (MiB) | Bytes a key over 32 MiB |"
  echo "|---|---:|---:|---:|"
  printf '| 81047 -q on the contract file (default workers) | %s | %d | |\n' "$v_time" $((v_mem / 1024))
  printf '| VORA_THREADS=1 81047 -q on the contract file | %s | %d | |\n' "$v1_time" $((v1_mem / 1024))
  printf '| vora crosscheck person contract | %s | %d | %s |\n' "$x_time" $((x_mem / 1024)) "$(per_key "$x_mem")"
  printf '| the same, 150-byte STAFFIDs | %s | %d | %s |\n' "$xl_time" $((xl_mem / 1024)) "$(per_key "$xl_mem")"
  printf '| the same, an INSTID a contract line, --csv | %s | %d | %s |\n' "$xv_time" $((xv_mem / 1024)) "$(per_key "$xv_mem")"
  echo
  echo "The crosscheck takes ${ratio} x the default validation's time (target: at most"
  echo "1.5 x); its memory budget is 48 bytes a key plus 32 MiB: ${budget} MiB. Exit status"
  echo "$status (0: the pair is clean)."
} | tee -a "$out/crosscheck.md"
