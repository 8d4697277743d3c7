#!/usr/bin/env bash
# crosscheck.sh - the time and memory of `vora crosscheck` on a pair of
# BENCH_CROSS_CONTRACTS contract lines (default 1,000,000: two contracts a
# person) against the BENCH_CROSS_CONTRACTS / 2 person lines of their
# staff, side by side with the validation of the same contract file on one
# thread (VORA_THREADS=1 81047 -q).  The commands run in BENCH_REPEAT rounds
# (default 5), each round every command once; the table gives each
# command's median wall-clock time and its peak memory (GNU time), the
# crosscheck's share of the validation's time, and its memory per key
# beyond a floor of 32 MiB.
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
run=$out/cross-run
rm -rf "$run"
mkdir -p "$run"
cp "$top"/kit/*.csv "$build"/kit/*.bin "$run"/

rm -f "$out"/cross-times-*.txt
for _ in $(seq "$repeat"); do
  measure "$out/cross-times-v1.txt" env VORA_THREADS=1 "$build/bin/81047" "$data/contract.csv" -q
  measure "$out/cross-times-x.txt" "$vora" crosscheck "$data/person.csv" "$data/contract.csv"
done
status=0
"$vora" crosscheck "$data/person.csv" "$data/contract.csv" > "$out/cross-console.txt" || status=$?
persons=$(wc -l < "$data/person.csv")
lines=$(wc -l < "$data/contract.csv")
keys=$((persons + lines))
read -r v_time v_mem < <(summarise "$out/cross-times-v1.txt")
read -r x_time x_mem < <(summarise "$out/cross-times-x.txt")
share=$(awk "BEGIN{ if ($v_time > 0) printf \"%.0f\", 100 * $x_time / $v_time; else print \"-\" }")
per_key=$(awk "BEGIN{ printf \"%.1f\", ($x_mem - 32768) * 1024 / $keys }")
budget=$(( (48 * keys) / 1048576 + 32 ))

{
  echo
  echo "## vora crosscheck on $lines contract lines against $persons person lines ($(date -u +%Y-%m-%d))"
  echo
  echo "| Command (median of $repeat rounds) | Seconds | Peak memory (MiB) |"
  echo "|---|---:|---:|"
  printf '| VORA_THREADS=1 81047 -q on the contract file | %s | %d |\n' "$v_time" $((v_mem / 1024))
  printf '| vora crosscheck person contract | %s | %d |\n' "$x_time" $((x_mem / 1024))
  echo
  echo "The crosscheck takes ${share}% of the one-thread validation's time; its peak"
  echo "memory is ${per_key} bytes a key over 32 MiB (budget 48 bytes a key plus 32 MiB:"
  echo "${budget} MiB). Exit status $status (0: the pair is clean)."
} | tee -a "$out/crosscheck.md"
