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
# then generates the two returns with a few errors, validates them with
# 81047 -x -c and 81046 -x, and shows what the programs wrote.  The programs
# end with status 1 for a clean return and 0 when they found errors; both
# are a successful demo.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$build/bin
demo=$build/demo

for f in "$bin/81047" "$bin/81046" "$bin/vora" "$build/kit/81047.bin" "$build/kit/81046.bin"; do
  if [ ! -e "$f" ]; then
    echo "demo: $f is missing; build the kit first (make kit)" >&2
    exit 1
  fi
done

rm -rf "$demo"
mkdir -p "$demo/contract" "$demo/person"
cp "$top/kit/veldcode.csv" "$top/kit/postcode.csv" "$demo/"
for code in 81047 81046; do
  dir=$demo/contract
  [ "$code" = 81046 ] && dir=$demo/person
  cp "$top/kit/${code}va.csv" "$top/kit/${code}rl.csv" "$build/kit/$code.bin" "$dir/"
done

"$bin/vora" gen contract --lines 120 --errors 4 --seed 47 > "$demo/contract/contracts.csv"
"$bin/vora" gen person --lines 80 --errors 4 --seed 46 > "$demo/person/people.csv"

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

echo "Demo directory: $demo"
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

validate "$demo/person" 81046 people.csv -x
heading "person/81046.err, the error report (first lines)"
show "$demo/person/81046.err" 16
heading "person/81046.INF, the information file"
show "$demo/person/81046.INF"

cat <<EOF

The demo files are in $demo.
To check a return of your own, lay out a directory the same way (the README
says how) and run the program there; see also: man 81047, man 81046.
EOF
