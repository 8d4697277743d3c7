#!/usr/bin/env bash
# Benchmarks of the two programs on generated returns of 1,000,000 lines,
# side by side with a bare field split (mawk) and the I/O floor (wc -l).
# Usage: bench/run.sh <build dir>; writes <build dir>/bench/results.md.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
out=$build/bench
lines=${BENCH_LINES:-1000000}
mkdir -p "$out"
# Generated returns are kept per line count, so that a run with another
# BENCH_LINES never reuses them.
data=$out/data-$lines
mkdir -p "$data"

# mawk is the baseline; GNU time measures each command's own peak memory.
missing=""
command -v mawk >/dev/null 2>&1 || missing="$missing mawk"
[ -x /usr/bin/time ] || missing="$missing time"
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
[ -f "$out/contract_small.csv" ] || "$vora" gen contract --lines 10000 --seed 1 --format csv > "$out/contract_small.csv"

# Working directories that hold the kit, as a user's would.
for p in 81047 81046; do
  d=$out/run$p
  mkdir -p "$d"
  cp "$top"/kit/*.csv "$d"/
  cp "$build"/kit/*.bin "$d"/ 2>/dev/null || true
done

c=$out/run81047
p=$out/run81046
b81047=$build/bin/81047
b81046=$build/bin/81046
cat > "$out/commands.json" <<JSON
{"output": "$out/results.md", "commands": [
 {"name": "wc -l contract csv", "argv": ["wc", "-l", "$data/contract_clean.csv"], "cwd": "$c", "lines": $lines, "baseline": "mawk contract csv"},
 {"name": "mawk contract csv", "argv": ["mawk", "-F,", "NF!=32{n++} END{print n+0}", "$data/contract_clean.csv"], "cwd": "$c", "lines": $lines},
 {"name": "81047 -q csv", "argv": ["$b81047", "$data/contract_clean.csv", "-q"], "mawk": "mawk contract csv", "cwd": "$c", "lines": $lines, "baseline": "mawk contract csv"},
 {"name": "81047 progress csv", "argv": ["$b81047", "$data/contract_clean.csv"], "mawk": "mawk contract csv", "cwd": "$c", "lines": $lines, "baseline": "81047 -q csv"},
 {"name": "81047 -q -tt", "argv": ["$b81047", "$data/contract_clean.tab", "-q", "-tt"], "mawk": "mawk contract csv", "cwd": "$c", "lines": $lines, "baseline": "81047 -q csv"},
 {"name": "81047 -q -tf", "argv": ["$b81047", "$data/contract_clean.fixed", "-q", "-tf"], "mawk": "mawk contract csv", "cwd": "$c", "lines": $lines, "baseline": "81047 -q csv"},
 {"name": "81047 -q -e0 -x 10% errors", "argv": ["$b81047", "$data/contract_err10.csv", "-q", "-e0", "-x"], "mawk": "mawk contract csv", "cwd": "$c", "lines": $lines, "baseline": "81047 -q csv"},
 {"name": "81047 -q -e0 -x 10% errors -tt", "argv": ["$b81047", "$data/contract_err10.tab", "-q", "-e0", "-x", "-tt"], "mawk": "mawk contract csv", "cwd": "$c", "lines": $lines, "baseline": "81047 -q csv"},
 {"name": "81047 -q -e0 -x 10% errors -tf", "argv": ["$b81047", "$data/contract_err10.fixed", "-q", "-e0", "-x", "-tf"], "mawk": "mawk contract csv", "cwd": "$c", "lines": $lines, "baseline": "81047 -q csv"},
 {"name": "81047 -q 10,000 lines", "argv": ["$b81047", "$out/contract_small.csv", "-q"], "cwd": "$c", "lines": 10000},
 {"name": "mawk person csv", "argv": ["mawk", "-F,", "NF!=23{n++} END{print n+0}", "$data/person_clean.csv"], "cwd": "$p", "lines": $lines},
 {"name": "81046 -q csv", "argv": ["$b81046", "$data/person_clean.csv", "-q"], "mawk": "mawk person csv", "cwd": "$p", "lines": $lines, "baseline": "mawk person csv"},
 {"name": "81046 progress csv", "argv": ["$b81046", "$data/person_clean.csv"], "mawk": "mawk person csv", "cwd": "$p", "lines": $lines, "baseline": "81046 -q csv"},
 {"name": "81046 -q -tt", "argv": ["$b81046", "$data/person_clean.tab", "-q", "-tt"], "mawk": "mawk person csv", "cwd": "$p", "lines": $lines, "baseline": "81046 -q csv"},
 {"name": "81046 -q -tf", "argv": ["$b81046", "$data/person_clean.fixed", "-q", "-tf"], "mawk": "mawk person csv", "cwd": "$p", "lines": $lines, "baseline": "81046 -q csv"}
]}
JSON
python3 "$top/bench/measure.py" "$out/commands.json"
if [ -x "$build/bin/vora_microbench" ]; then
  "$build/bin/vora_microbench" --benchmark_min_time=0.2 | tee -a "$out/results.md"
fi
echo "Results written to $out/results.md"
