#!/usr/bin/env bash
# readme_commands.sh - runs the commands of a guide (README.md, or its
# installed copy) as a reader would, and checks what they print.
#
# Usage: readme_commands.sh GUIDE BIN_DIR
#        readme_commands.sh --installed BUILD_DIR CMAKE
#
# The second form installs the build (CMAKE --install --strip, as make
# install does) under a temporary prefix and runs the installed guide,
# share/doc/vora/README.md, against the installed programs.
#
# Every fenced block whose info string is `sh` is run, in the order of the
# guide, by one bash in a fresh empty directory with BIN_DIR first on PATH,
# so that a `cd` or a shell function of one block holds for the blocks after
# it.  Other fenced blocks (plain ``` ones: layouts, reports, make targets)
# are only read by people.
#
# A command line may end in a note of what it gives:
#
#   81047 contracts.csv -x -g1        # status 0, "20 Errors in 81047.err"
#   81047 contracts.csv -x -c -g1 -q  # status 0, no "Contact Name"
#
# `# status N` is the exit status the command must end with; each "text"
# must appear in what it writes (standard output and error together), and
# each no "text" must not.  A line without a note must succeed, as must the
# shell constructs around it (the blocks run under set -e).
set -euo pipefail

usage="usage: readme_commands.sh GUIDE BIN_DIR | --installed BUILD_DIR CMAKE | --man DOCS_DIR BIN_DIR"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --man: the commands of the EXAMPLES section of every manual page (its
# lines set in bold, .B), run in a directory laid out as the page's
# examples expect it: `vora init returns` with generated returns in it, and
# the page's own starting directory.  Each command must end with status 0 or
# 1 (the programs' "errors found" and "clean", inspect's "found something").
if [ "${1:-}" = --man ]; then
  [ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }
  docs=$(cd "$2" && pwd)
  bin=$(cd "$3" && pwd)
  pages=0
  for page in "$docs"/*.1; do
    name=$(basename "$page" .1)
    awk '
      /^\.SH / { on = ($0 ~ /^\.SH EXAMPLES/); next }
      !on || !/^\.B / { next }
      {
        line = substr($0, 4)
        if (line ~ /^".*"$/) line = substr(line, 2, length(line) - 2)
        gsub(/\\-/, "-", line); gsub(/\\\(dq/, "\"", line); gsub(/\\e/, "\\", line)
        print line
      }' "$page" >"$tmp/$name.sh"
    [ -s "$tmp/$name.sh" ] || continue
    pages=$((pages + 1))
    work=$tmp/$name
    mkdir "$work"
    (
      cd "$work"
      export PATH="$bin:$PATH" HOME="$work"
      vora init returns >/dev/null
      vora gen contract --lines 300 --errors 3 --country 1 >returns/contract/contracts.csv
      vora gen contract --lines 300 --errors 3 --country 1 --format fixed >returns/contract/contracts.txt
      vora gen contract --lines 1000 --errors 2 --country 1 >returns/contract/c.csv
      vora gen person --lines 300 --errors 3 --country 3 >returns/person/people.csv
      vora gen person --lines 300 --errors 3 --country 3 --format fixed >returns/person/people.txt
      case $name in
      81047 | vora-catalogue | vora-fix) cd returns/contract ;;
      81046) cd returns/person ;;
      vora-control) cd returns/contract && { 81047 contracts.csv -q -c -g1 >/dev/null 2>&1 || [ $? -le 1 ]; } ;;
      vora-gen) cd returns/contract && cp ../person/81046* . ;;
      vora-init) mkdir empty && cd empty ;;
      vora-crosscheck)
        (cd returns/person && { 81046 people.csv -q -g3 >/dev/null 2>&1 || [ $? -le 1 ]; })
        (cd returns/contract && { 81047 contracts.csv -q -g1 >/dev/null 2>&1 || [ $? -le 1 ]; })
        vora gen contract --lines 200 --country 1 --format fixed >contracts.txt
        vora gen person --staff-from contracts.txt --staff-format fixed --format tab >staff.txt
        ;;
      esac
      {
        echo 'trap '"'"'s=$?; [ $s -le 1 ] || { echo "readme_commands: '"$name"'.1: \`$BASH_COMMAND\` ended with status $s" >&2; exit 1; }'"'"' ERR'
        cat "$tmp/$name.sh"
        echo 'echo "__examples_done"'
      } >"$tmp/$name.run"
      out=$(bash "$tmp/$name.run" 2>&1) || true
      if [[ $out != *__examples_done* ]]; then
        printf 'readme_commands: %s.1: the examples did not all run:\n%s\n' "$name" "$out" >&2
        exit 1
      fi
    ) || exit 1
  done
  echo "readme_commands: the examples of $pages manual pages ran"
  exit 0
fi
work=$tmp/work
mkdir "$work"
script=$tmp/guide.sh
if [ "${1:-}" = --installed ]; then
  [ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }
  "$3" --install "$2" --prefix "$tmp/prefix" --strip >"$tmp/install.log" ||
    { cat "$tmp/install.log" >&2; exit 1; }
  guide=$tmp/prefix/share/doc/vora/README.md
  bin=$tmp/prefix/bin
else
  [ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
  guide=$1
  bin=$(cd "$2" && pwd)
fi
[ -f "$guide" ] || { echo "readme_commands: no guide $guide" >&2; exit 2; }

# The guide's blocks as one script: each noted line becomes a function with
# the command as its body (no quoting to undo), checked by __expect.
awk -v guide="$guide" '
function squote(s) { gsub(/\047/, "\047\\\047\047", s); return "\047" s "\047" }
BEGIN { inblock = 0; blocks = 0 }
/^```/ {
  if (inblock) { inblock = 0; next }
  if ($0 == "```sh") { inblock = 1; blocks++; printf "__block %d\n", NR }
  next
}
!inblock { next }
{
  at = index($0, "  # status ")
  if (at == 0) { print; next }
  command = substr($0, 1, at - 1)
  note = substr($0, at + 11)
  if (!match(note, /^[0-9]+/)) {
    printf "%s:%d: a status note without a number\n", guide, NR > "/dev/stderr"
    bad = 1
  }
  status = substr(note, 1, RLENGTH)
  note = substr(note, RLENGTH + 1)
  checks = ""
  while (match(note, /^, *(no )?"[^"]*"/)) {
    item = substr(note, 1, RLENGTH)
    note = substr(note, RLENGTH + 1)
    kind = (item ~ /^, *no "/) ? "no" : "has"
    sub(/^, *(no )?"/, "", item)
    sub(/"$/, "", item)
    checks = checks " " squote(kind ":" item)
  }
  if (note !~ /^ *$/) {
    printf "%s:%d: cannot read the note \"%s\"\n", guide, NR, note > "/dev/stderr"
    bad = 1
  }
  printf "__cmd_%d() {\n%s\n}\n", NR, command
  printf "__expect %d %s %s%s\n", NR, status, squote(command), checks
}
END {
  if (inblock) { printf "%s: a block is not closed\n", guide > "/dev/stderr"; bad = 1 }
  if (blocks == 0) { printf "%s: no sh block\n", guide > "/dev/stderr"; bad = 1 }
  exit bad
}' "$guide" >"$tmp/body.sh"

cat >"$script" <<'EOF'
set -euo pipefail
__guide_block=0
__noted=0
__block() { __guide_block=$1; }
trap 'echo "readme_commands: $__guide: the block at line $__guide_block failed at: $BASH_COMMAND" >&2' ERR
__expect() {
  local line=$1 want=$2 command=$3 status=0 out check
  shift 3
  out=$("__cmd_$line" 2>&1) || status=$?
  __noted=$((__noted + 1))
  if [ "$status" != "$want" ]; then
    printf 'readme_commands: %s:%s: `%s` ended with status %s, the guide says %s\n%s\n' \
      "$__guide" "$line" "$command" "$status" "$want" "$out" >&2
    exit 1
  fi
  for check in "$@"; do
    case $check in
    has:*)
      if [[ $out != *"${check#has:}"* ]]; then
        printf 'readme_commands: %s:%s: `%s` did not print "%s":\n%s\n' \
          "$__guide" "$line" "$command" "${check#has:}" "$out" >&2
        exit 1
      fi
      ;;
    no:*)
      if [[ $out == *"${check#no:}"* ]]; then
        printf 'readme_commands: %s:%s: `%s` printed "%s":\n%s\n' \
          "$__guide" "$line" "$command" "${check#no:}" "$out" >&2
        exit 1
      fi
      ;;
    esac
  done
}
EOF
cat "$tmp/body.sh" >>"$script"
echo 'echo "readme_commands: $__guide: every block ran; $__noted noted commands gave what the guide says"' >>"$script"

cd "$work"
__guide=$guide PATH="$bin:$PATH" HOME="$work" bash "$script"
