#!/usr/bin/env bash
# batch.sh - the agency's day: `vora batch` over BATCH_INSTITUTIONS
# (default 170) institutions' returns, a contract return (made by
# `vora gen --institution`) and the person return of its staff for each,
# from BATCH_SMALLEST (default 300) to BATCH_LARGEST (default 60,000)
# lines, spread evenly on a log scale; side by side with
# Every run validates the whole return (-e0: no error limit).
#   - the same runs one after another, each in its working directory with
#     the default threads (the shell loop the batch replaces);
#   - vora batch --all (the default pool: the usable processors), whose
#     copies of the returns stand in their working directories already;
#   - vora batch into a new work directory: the first batch of the day,
#     every return new to it (the directory is removed between rounds);
#   - the same runs alone in a pool of the same width (xargs -P), each with
#     VORA_THREADS=1 as the batch gives them: the batch's total less this is
#     its own cost (looking at the returns, laying out, checksums, reading
#     every run, the crosschecks, the pages and the index);
#   - the lines at the single-run throughput: every contract return in one
#     file and every person return in another, each validated by one run
#     with the default threads, one after the other;
#   - vora batch again when nothing changed, beside the time to read the
#     returns once (cat): such a batch reads each return once and does
#     nothing else.
# The commands run in BENCH_REPEAT rounds (default 3), each round every
# command once; the table gives the median wall-clock time of each, its
# share against the target's yardstick, and the batch's peak resident
# memory (GNU time, of vora itself; its runs are processes of their own).
# Usage: bench/batch.sh <build dir>; writes <build dir>/bench/batch.md.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
count=${BATCH_INSTITUTIONS:-170}
smallest=${BATCH_SMALLEST:-300}
largest=${BATCH_LARGEST:-60000}
repeat=${BENCH_REPEAT:-3}
out=$build/bench/batch
vora=$build/bin/vora
bin=$build/bin
width=$(nproc)
mkdir -p "$out"

# The kit with an institution code for each institution, as an agency's
# coding manual lists them all; vora batch takes it through VORA_KIT.
kit=$out/kit
rm -rf "$kit"
mkdir -p "$kit"
cp "$top"/kit/*.csv "$build"/kit/*.bin "$kit"/
for ((k = 0; k < count; k++)); do
  echo "INSTID,$((2000 + k)),Bench institution $((2000 + k))"
done | tee -a "$kit/81047va.csv" >>"$kit/81046va.csv"

# The returns: each contract return generated for one of the kit's own
# institutions (whose codes the staff identifiers carry), the person return
# made from its staff, then both given the bench institution's INSTID.
codes=(1001 1002 1003 1004 1006 1007 1010 1024 1100 1202 3001)
received=$out/in-$count-$smallest-$largest
if [ ! -f "$received.done" ]; then
  rm -rf "$received"
  mkdir -p "$received"
  for ((k = 0; k < count; k++)); do
    lines=$(awk -v k=$k -v n=$count -v a=$smallest -v b=$largest \
      'BEGIN { printf "%d", a * exp(log(b / a) * (n > 1 ? k / (n - 1) : 0)) + 0.5 }')
    inst=$((2000 + k))
    code=${codes[$((k % ${#codes[@]}))]}
    "$vora" gen contract --lines "$lines" --errors 2 --seed $((k % 7 + 1)) --country 1 \
      --institution "$code" >"$out/contract.tmp"
    "$vora" gen person --staff-from "$out/contract.tmp" --errors 2 --seed $((k % 5 + 1)) \
      --country 1 >"$out/person.tmp"
    for record in contract person; do
      awk -v inst=$inst 'BEGIN { FS = OFS = "," } { $2 = inst; print }' "$out/$record.tmp" \
        >"$received/$record-$inst.csv"
    done
  done
  rm -f "$out/contract.tmp" "$out/person.tmp"
  touch "$received.done"
fi
returns=$received
all_lines=$(cat "$returns"/*.csv | wc -l)
all_mb=$(du -cm "$returns"/*.csv | tail -1 | cut -f1)

# All the contract lines in one file, all the person lines in another: the
# same lines at the single-run throughput.
whole=$out/whole
rm -rf "$whole"
for record in 81047 81046; do
  mkdir -p "$whole/$record"
  cp "$kit/$record"va.csv "$kit/$record"rl.csv "$kit/$record".bin "$whole/$record"/
done
cp "$kit"/veldcode.csv "$kit"/postcode.csv "$whole"/
cat "$returns"/contract-*.csv >"$whole/81047/all.csv"
cat "$returns"/person-*.csv >"$whole/81046/all.csv"

work=$out/work
first=$out/first
rm -rf "$work" "$first"

now() { date +%s.%N; }
batch() {
  VORA_KIT=$kit "$vora" batch --work "$work" --country 1 --all --quiet -- -e0 "$returns" >/dev/null || true
}
# The runs the batch made, as it made them: the commands its stamps keep.
run_list() {
  for dir in "$work"/*-810*/; do
    printf '%s\n' "${dir%/}"
  done
}
one_by_one() {
  while read -r dir; do
    (cd "$dir" && "$bin/${dir##*-}" return.csv -x -g1 -e0 -q >/dev/null 2>&1) || true
  done < <(run_list)
}
pool_alone() {
  run_list | VORA_THREADS=1 xargs -P "$width" -I{} sh -c \
    'cd "$1" && exec "$0/${1##*-}" return.csv -x -g1 -e0 -q >/dev/null 2>&1' "$bin" {} || true
}
single_run() {
  for record in 81047 81046; do
    (cd "$whole/$record" && "$bin/$record" all.csv -x -g1 -e0 -q >/dev/null 2>&1) || true
  done
}
first_batch() {
  VORA_KIT=$kit "$vora" batch --work "$first" --country 1 --quiet -- -e0 "$returns" >/dev/null || true
}
unchanged() {
  VORA_KIT=$kit "$vora" batch --work "$work" --country 1 --quiet -- -e0 "$returns" >/dev/null || true
}
read_once() {
  cat "$returns"/*.csv >/dev/null
}

# The first batch lays out the working directories that the runs alone
# use.  A run made there by them is one the next batch notices, so the
# batch with nothing changed follows the batch itself.
batch
declare -A times
for ((r = 0; r < repeat; r++)); do
  for name in one_by_one pool_alone single_run batch first_batch unchanged read_once; do
    rm -rf "$first"
    start=$(now)
    "$name"
    end=$(now)
    times[$name]+="$(echo "$end - $start" | bc) "
  done
done
# Peak memory of vora itself, a batch that runs everything and one where
# nothing changed.
peak_kb() {
  local log=$out/time.log
  VORA_KIT=$kit /usr/bin/time -f %M -o "$log" "$vora" batch --work "$work" --country 1 --quiet "$@" \
    -- -e0 "$returns" >/dev/null 2>&1 || true
  tail -1 "$log"
}
peak_all=$(peak_kb --all)
peak_unchanged=$(peak_kb)
rm -rf "$first"
peak_first=$(work=$first peak_kb)
rm -rf "$first"

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seq_s=$(echo "${times[one_by_one]}" | median)
batch_s=$(echo "${times[batch]}" | median)
pool_s=$(echo "${times[pool_alone]}" | median)
single_s=$(echo "${times[single_run]}" | median)
first_s=$(echo "${times[first_batch]}" | median)
unchanged_s=$(echo "${times[unchanged]}" | median)
read_s=$(echo "${times[read_once]}" | median)
own_s=$(echo "$batch_s - $pool_s" | bc -l)
ratio() { echo "$1 / $2" | bc -l; }
# The median over the rounds of one command's time against another's in
# the same round, with the least and the most in brackets.
paired() {
  paste -d' ' <(echo "${times[$1]}" | tr ' ' '\n' | grep -v '^$') \
    <(echo "${times[$2]}" | tr ' ' '\n' | grep -v '^$') |
    awk '{ print $1 / $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.2f [%.2f-%.2f]", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
{
  echo "## vora batch: the day of $((2 * count)) returns ($count institutions, contract and person," \
    "$smallest to $largest lines; $all_lines lines, $all_mb MB), $width usable processors"
  echo
  echo "Median of $repeat rounds, each round every command once; a share is the median of the"
  echo "rounds' own shares (paired rounds), least and most in brackets."
  echo
  echo "| Command | Wall-clock (s) | Share |"
  echo "|---|---:|---:|"
  printf "| one after another, -x -g1 -e0, default threads | %.3f | %.3f of the batch |\n" \
    "$seq_s" "$(ratio "$seq_s" "$batch_s")"
  printf "| the same runs alone, xargs -P %s, VORA_THREADS=1 | %.3f | |\n" "$width" "$pool_s"
  printf "| the lines at the single-run throughput (two runs) | %.3f | |\n" "$single_s"
  printf "| vora batch --all (pool of %s) | %.3f | %s of xargs -P (target at most 1.00); %s of the single-run throughput (target at most 2.5) |\n" \
    "$width" "$batch_s" "$(paired batch pool_alone)" "$(paired batch single_run)"
  printf "| the batch's own cost (batch less the runs alone) | %.3f | %.3f of the batch |\n" \
    "$own_s" "$(ratio "$own_s" "$batch_s")"
  printf "| vora batch, a new work directory (every return new) | %.3f | %s of xargs -P; %s of the single-run throughput |\n" \
    "$first_s" "$(paired first_batch pool_alone)" "$(paired first_batch single_run)"
  printf "| vora batch, nothing changed | %.3f | %s of reading the returns once (target at most 1.2) |\n" \
    "$unchanged_s" "$(paired unchanged read_once)"
  printf "| reading the returns once (cat) | %.3f | |\n" "$read_s"
  printf "| peak memory of vora batch --all | %.1f MB | target under 64 MB |\n" "$(ratio "$peak_all" 1024)"
  printf "| peak memory of vora batch, nothing changed | %.1f MB | target under 64 MB |\n" \
    "$(ratio "$peak_unchanged" 1024)"
  printf "| peak memory of vora batch, a new work directory | %.1f MB | target under 64 MB |\n" \
    "$(ratio "$peak_first" 1024)"
  echo
} | tee "$build/bench/batch.md"
