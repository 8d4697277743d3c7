#!/usr/bin/env bash
# demo.sh - a first run of the kit, as `make demo` gives it.
#
# Usage: tools/demo.sh <build dir>
#
# Prepares <build dir>/demo afresh, laid out as an institution would lay out
# its own working directories:
#
#   demo/veldcode.csv, demo/postcode.csv    shared lists, found through ../
#   demo/contract/   81047va.csv 81047.bin 81047rl.csv and a contract return
#   demo/person/     81046va.csv 81046.bin 81046rl.csv and a person return
#
# with vora init, then generates the two returns with a few errors, looks at
# the contract return with vora inspect, validates them with 81047 -x -c and
# 81046 -x, shows what the programs wrote, enters a contact name with vora
# control, reports on the contract run with vora report (the summary, a
# page and a CSV file), and checks the two returns against each other with
# vora crosscheck.  The person return is made from the contract return's
# staff (vora gen person --staff-from), then one person is taken out and
# another written twice, for the crosscheck to find.  The programs end with status 1 for a clean return and 0
# when they found errors; both are a successful demo.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
bin=$build/bin
demo=$build/demo

for f in "$bin/81047" "$bin/81046" "$bin/vora" "$build/kit/81047.bin" "$build/kit/81046.bin"; do
  if [ ! -e "$f" ]; then
    echo "demo: $f is missing; build the kit first (make kit)" >&2
    exit 1
  fi
done

rm -rf "$demo"
mkdir -p "$demo"
"$bin/vora" gen contract --lines 120 --errors 4 --seed 47 > "$build/demo-contracts.csv"
"$bin/vora" gen person --staff-from "$build/demo-contracts.csv" --errors 4 --seed 46 |
  awk 'NR == 12 { next } { print } NR == 30 { again = $0 } END { print again }' > "$build/demo-people.csv"

heading() {
  printf '\n==== %s\n\n' "$1"
}

# Shows a file with a margin; at most $2 lines when given.
show() {
  local file=$1 limit=${2:-0}
  if [ "$limit" -gt 0 ]; then
    head -n "$limit" "$file" | sed 's/\r$//; s/^/    /'
    local total
    total=$(wc -l < "$file")
    [ "$total" -gt "$limit" ] && echo "    ... ($total lines in all)"
  else
    sed 's/\r$//; s/^/    /' "$file"
  fi
  return 0
}

# Runs a program in its directory and explains its exit status.
validate() {
  local dir=$1 program=$2
  shift 2
  heading "cd $(basename "$dir") && $program $*"
  local status=0
  (cd "$dir" && "$bin/$program" "$@" > console.txt 2> messages.txt) || status=$?
  show "$dir/messages.txt"
  show "$dir/console.txt"
  case $status in
  1) echo "    exit status 1: no errors were found" ;;
  0) echo "    exit status 0: errors were found (see the error report)" ;;
  *)
    echo "demo: $program failed with exit status $status" >&2
    exit 1
    ;;
  esac
}

# Shows a command's output with a margin; a status other than 0 or 1 ends
# the demo.
run_shown() {
  local status=0 out
  out=$("$@" 2>&1) || status=$?
  printf '%s\n' "$out" | sed 's/^/    /'
  if [ "$status" -gt 1 ]; then
    echo "demo: $* failed with exit status $status" >&2
    exit 1
  fi
}

echo "Demo directory: $demo"
heading "vora init demo (the working directories, from the kit)"
(cd "$demo" && run_shown "$bin/vora" init)
mv "$build/demo-contracts.csv" "$demo/contract/contracts.csv"
mv "$build/demo-people.csv" "$demo/person/people.csv"
heading "cd contract && vora inspect contracts.csv"
(cd "$demo/contract" && run_shown "$bin/vora" inspect contracts.csv)
validate "$demo/contract" 81047 contracts.csv -x -c
heading "contract/81047.err, the error report (first lines)"
show "$demo/contract/81047.err" 16
cat <<'TEXT'

    Each line names the line of the return, the staff identifier, the
    field's number and name, the rule broken, its severity, the rule's
    message (-x) and, between < and >, the data of the field.
TEXT
heading "contract/81047.INF, the information file"
show "$demo/contract/81047.INF"
for ctl in "$demo"/contract/*.ctl; do
  heading "contract/$(basename "$ctl"), the control file that -c wrote"
  show "$ctl"
done

heading "cd contract && vora control --set Contact.Name=\"J. Smith\""
(cd "$demo/contract" && run_shown "$bin/vora" control --set Contact.Name="J. Smith")
heading "cd contract && 81047 contracts.csv -x -c -q (again: the advice that is left)"
(cd "$demo/contract" && "$bin/81047" contracts.csv -x -c -q 2>/dev/null || true) |
  sed -n '/^Note - /,$p' | sed 's/^/    /'

validate "$demo/person" 81046 people.csv -x
heading "person/81046.err, the error report (first lines)"
show "$demo/person/81046.err" 16
heading "person/81046.INF, the information file"
show "$demo/person/81046.INF"

heading "cd contract && vora report --top 2 --html report.html --csv errors.csv"
(cd "$demo/contract" && run_shown "$bin/vora" report --top 2 --html report.html --csv errors.csv)
echo "    (open $demo/contract/report.html in a browser)"

heading "vora crosscheck person contract --html crosscheck.html (the two returns together)"
(cd "$demo" && run_shown "$bin/vora" crosscheck person contract --html crosscheck.html)
echo "    (open $demo/crosscheck.html in a browser; its line numbers lead into the run's page)"

cat <<EOF

The demo files are in $demo.
To check a return of your own, lay out a directory the same way (the README
says how) and run the program there; see also: man 81047, man 81046.
EOF
