#!/usr/bin/env bash
# completion_test.sh - the bash completion of vora: sources it, sets the
# words of a command line as bash would, calls the completion function and
# compares COMPREPLY.
#
# Usage: completion_test.sh <completion.bash> <built vora>
set -u
completion=$1
vora_dir=$(cd "$(dirname "$2")" && pwd)
export PATH="$vora_dir:$PATH"
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch 1007_047.ctl notes.txt contracts.csv
mkdir returns

failures=0
# expect "<line, the cursor at its end>" "<expected words, sorted>"
expect() {
  local line=$1 wanted=$2
  read -r -a COMP_WORDS <<<"$line"
  # A line that ends with a blank completes a new, empty word.
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vora
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: '$line': got '$got', wanted '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "vora " "batch catalogue check control crosscheck explain fix gen help init inspect report show"
expect "vora in" "init inspect"
expect "vora --v" "--version"
expect "vora help c" "catalogue check control crosscheck"
expect "vora gen " "contract person"
expect "vora gen contract --co" "--country"
expect "vora gen contract --format " "csv fixed tab"
expect "vora gen contract --format=f" "fixed"
expect "vora gen --lines 10 --country " "1 2 3 4"
expect "vora gen --lines 10 p" "person"
expect "vora catalogue " "build check dump"
expect "vora catalogue check --record " "81046 81047"
expect "vora catalogue check --r" "--record"
expect "vora init --record " "both contract person"
expect "vora init --" "--country --force --help --record"
expect "vora init --country " "1 2 3 4"
expect "vora check --" "--country --csv --fix --help --html --json --quiet --work --xlsx"
expect "vora check --country " "1 2 3 4"
expect "vora check --work r" "returns"
expect "vora check con" "contracts.csv"
expect "vora explain --" "--help --json --record"
expect "vora explain --record " "contract person"
expect "vora explain " ""
expect "vora show --program " "81046 81047"
expect "vora show " ""
expect "vora show 12 r" "returns"
expect "vora init r" "returns"
expect "vora control " "1007_047.ctl"
expect "vora control --set Contact.N" "Contact.Name"
expect "vora control --w" "--wait"
expect "vora control --wait " "0 30 5 60"
expect "vora inspect con" "contracts.csv"
expect "vora report --no" "--no-history"
expect "vora report --si" "--since"
expect "vora report --since con" "contracts.csv"
expect "vora inspect --" "--help --json --quiet --record"
expect "vora inspect --record " "contract person"
expect "vora fix --p" "--pad-zeros"
expect "vora fix c.csv --output con" "contracts.csv"
expect "vora fix --record=p" "person"
expect "vora batch --cou" "--countries --country"
expect "vora batch --country " "1 2 3 4"
expect "vora batch --work " "returns"
expect "vora batch --countries con" "contracts.csv"
expect "vora batch --jobs 2 r" "returns"
expect "vora gen person --staff-f" "--staff-format --staff-from"
expect "vora gen person --staff-format " "csv fixed tab"
expect "vora gen person --staff-from con" "contracts.csv"
expect "vora crosscheck --" "--contract-format --csv --help --html --json --person-format --quiet --spreadsheet --xlsx"
expect "vora crosscheck --person-format " "csv fixed tab"
expect "vora crosscheck --contract-format=t" "tab"
expect "vora crosscheck --csv n" "notes.txt"
expect "vora crosscheck re" "returns"
expect "vora crosscheck returns con" "contracts.csv"

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
