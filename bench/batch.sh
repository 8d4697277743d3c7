#!/usr/bin/env bash
# batch.sh - `vora batch` side by side with the runs it makes: BATCH_RETURNS
# (default 200) generated contract returns of BATCH_LINES lines (default
# 5,000), each of its own institution, validated
#   - one after another, 81047 RETURN -x -g1 in a working directory each,
#     with the default threads (the shell loop the batch replaces);
#   - by vora batch --all (the default pool: the usable processors);
#   - by the same runs alone in a pool of the same width (xargs -P), each
#     with VORA_THREADS=1 as the batch gives them: the batch's total less
#     this is its own cost (laying out, looking at the returns, checksums,
#     reading every run, the pages and the index);
#   - by vora batch again when nothing changed, beside the time to read the
#     returns once (cat): such a batch reads each return once and does
#     nothing else.
# The commands run in BENCH_REPEAT rounds (default 3), each round every
# command once; the table gives the median wall-clock time of each, the
# batch's share of the one-after-another time and its own cost's share of
# its total.
# Usage: bench/batch.sh <build dir>; writes <build dir>/bench/batch.md.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
count=${BATCH_RETURNS:-200}
lines=${BATCH_LINES:-5000}
repeat=${BENCH_REPEAT:-3}
out=$build/bench/batch
vora=$build/bin/vora
program=$build/bin/81047
mkdir -p "$out"

# The kit with an institution code for each return, as an agency's coding
# manual lists them all; vora batch takes it through VORA_KIT.
kit=$out/kit
rm -rf "$kit"
mkdir -p "$kit"
cp "$top"/kit/*.csv "$build"/kit/*.bin "$kit"/
for ((k = 0; k < count; k++)); do
  echo "INSTID,$((2000 + k)),Bench institution $((2000 + k))"
done >>"$kit/81047va.csv"

# The returns: generated, then each given its own institution (INSTID; the
# staff identifiers keep the generator's institution codes, which the
# programs know).
received=$out/in-$count-$lines
if [ ! -f "$received/r$((count - 1)).csv" ]; then
  rm -rf "$received"
  mkdir -p "$received"
  for ((k = 0; k < count; k++)); do
    "$vora" gen contract --lines "$lines" --errors 2 --seed $((k % 7 + 1)) --country 1 |
      awk -v inst=$((2000 + k)) 'BEGIN { FS = OFS = "," } { $2 = inst; print }' >"$received/r$k.csv"
  done
fi

# One working directory per return for the runs one after another.
one=$out/one-by-one
rm -rf "$one"
mkdir -p "$one"
cp "$kit"/veldcode.csv "$kit"/postcode.csv "$one"/
for ((k = 0; k < count; k++)); do
  mkdir -p "$one/$k"
  cp "$kit"/81047va.csv "$kit"/81047rl.csv "$kit"/81047.bin "$one/$k"/
  ln -sf "$received/r$k.csv" "$one/$k/r$k.csv"
done
work=$out/work

now() { date +%s.%N; }
one_by_one() {
  for ((k = 0; k < count; k++)); do
    (cd "$one/$k" && "$program" "r$k.csv" -x -g1 -q >/dev/null 2>&1) || true
  done
}
batch() {
  VORA_KIT=$kit "$vora" batch --work "$work" --country 1 --all --quiet "$received" >/dev/null || true
}
pool_alone() {
  local width
  width=$(nproc)
  for ((k = 0; k < count; k++)); do echo "$work/$((2000 + k))-81047 return.csv"; done |
    VORA_THREADS=1 xargs -P "$width" -L 1 sh -c 'cd "$1" && exec "$0" "$2" -x -g1 -q >/dev/null 2>&1' "$program" || true
}

unchanged() {
  VORA_KIT=$kit "$vora" batch --work "$work" --country 1 --quiet "$received" >/dev/null || true
}
read_once() {
  cat "$received"/* >/dev/null
}

# The first batch lays out the working directories that pool_alone runs in.
# A run made there by pool_alone is one the next batch notices, so the batch
# with nothing changed follows the batch itself.
batch
declare -A times
for ((r = 0; r < repeat; r++)); do
  for name in one_by_one batch unchanged read_once pool_alone; do
    start=$(now)
    "$name"
    end=$(now)
    times[$name]+="$(echo "$end - $start" | bc) "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seq_s=$(echo "${times[one_by_one]}" | median)
batch_s=$(echo "${times[batch]}" | median)
pool_s=$(echo "${times[pool_alone]}" | median)
unchanged_s=$(echo "${times[unchanged]}" | median)
read_s=$(echo "${times[read_once]}" | median)
own_s=$(echo "$batch_s - $pool_s" | bc -l)
{
  echo "## vora batch: $count contract returns of $lines lines, $(nproc) usable processors"
  echo
  echo "Median of $repeat rounds, each round every command once."
  echo
  echo "| Command | Wall-clock (s) | Share |"
  echo "|---|---:|---:|"
  printf "| one after another, 81047 -x -g1, default threads | %.2f | 1.00 |\n" "$seq_s"
  printf "| vora batch --all (pool of %s) | %.2f | %.3f of one after another (target at most 0.25) |\n" \
    "$(nproc)" "$batch_s" "$(echo "$batch_s / $seq_s" | bc -l)"
  printf "| the same runs alone, xargs -P %s, VORA_THREADS=1 | %.2f | |\n" "$(nproc)" "$pool_s"
  printf "| the batch's own cost (batch less the runs alone) | %.2f | %.3f of the batch (target under 0.10) |\n" \
    "$own_s" "$(echo "$own_s / $batch_s" | bc -l)"
  printf "| vora batch, nothing changed | %.3f | %.2f of reading the returns once (target at most 1.2) |\n" \
    "$unchanged_s" "$(echo "$unchanged_s / $read_s" | bc -l)"
  printf "| reading the returns once (cat) | %.3f | |\n" "$read_s"
  echo
} | tee "$build/bench/batch.md"
