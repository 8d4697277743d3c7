# completion.bash - bash completion of vora, its commands and their options.
#
# Installed as share/bash-completion/completions/vora; to try it from the
# source tree: source tools/vora/completion.bash
#
# The commands come from `vora help` and each command's options from its
# --help, so the completion follows the vora it runs; only the values of the
# options are listed here.

# The commands of vora, one a line.
_vora_commands() {
  "$1" help 2>/dev/null | awk '/^The commands:/ { on = 1; next } on && NF == 0 { exit } on { print $1 }'
  echo help
}

# The long options of a command, from its help.
_vora_options() {
  "$1" "$2" --help 2>/dev/null | awk '/^ +--[a-z]/ { sub(/^ +/, ""); sub(/[ =].*/, ""); print }'
  echo --help
}

# The values that option of command takes: a word list, or "file" or "dir".
_vora_values() {
  case "$1 $2" in
  "gen --format" | "gen --staff-format" | "crosscheck --person-format" | "crosscheck --contract-format")
    echo "csv tab fixed"
    ;;
  "gen --country" | "batch --country" | "check --country" | "init --country") echo "1 2 3 4" ;;
  "gen --institution") echo "1001 1002 1003 1004 1006 1007 1010 1024 1100 1202 3001" ;;
  "batch --jobs") echo "" ;;
  "batch --work" | "check --work") echo "dir" ;;
  "gen --lines" | "gen --errors" | "gen --seed" | "report --top" | "report --page-rows") echo "" ;;
  "control --wait") echo "0 5 30 60" ;;
  "catalogue --record") echo "81047 81046" ;;
  "init --record") echo "contract person both" ;;
  "inspect --record" | "fix --record" | "explain --record") echo "contract person" ;;
  "fix --columns") echo "" ;;
  "report --program" | "show --program") echo "81047 81046" ;;
  "control --get" | "control --set")
    echo "Contact.Name Contact.Telephone Contact.Email Contact.Fax Control.Transaction"
    ;;
  *) echo "file" ;;
  esac
}

# Whether option of command takes a value, by its help: "--lines N".
_vora_takes_value() {
  "$1" "$2" --help 2>/dev/null | grep -Eq "^ +$3( |=)[A-Z]"
}

_vora() {
  local vora=${COMP_WORDS[0]}
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=""
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The command: the first word after vora that is not an option of vora.
  local k command="" at=0
  for ((k = 1; k < COMP_CWORD; k++)); do
    case ${COMP_WORDS[k]} in
    -*) ;;
    *)
      command=${COMP_WORDS[k]}
      at=$k
      break
      ;;
    esac
  done
  if [ -z "$command" ]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$(_vora_commands "$vora")" -- "$cur")
    fi
    return 0
  fi
  if [ "$command" = help ]; then
    [ $((COMP_CWORD - at)) -eq 1 ] &&
      mapfile -t COMPREPLY < <(compgen -W "$(_vora_commands "$vora")" -- "$cur")
    return 0
  fi

  # --option=value, whether or not bash split the word at the equals sign.
  local option=""
  if [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    cur=${cur#*=}
  elif [[ $prev == --* ]] && _vora_takes_value "$vora" "$command" "$prev"; then
    option=$prev
  fi
  if [ -n "$option" ]; then
    local values
    values=$(_vora_values "$command" "$option")
    case $values in
    file) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    dir) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    *) mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur") ;;
    esac
    return 0
  fi

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_vora_options "$vora" "$command")" -- "$cur")
    return 0
  fi

  # The operands: the words after the command that are neither options nor
  # their values.
  local operands=0
  for ((k = at + 1; k < COMP_CWORD; k++)); do
    case ${COMP_WORDS[k]} in
    --*=* | -) ;;
    --*) _vora_takes_value "$vora" "$command" "${COMP_WORDS[k]}" && ((k++)) ;;
    *) ((operands++)) ;;
    esac
  done
  case "$command $operands" in
  "gen 0") mapfile -t COMPREPLY < <(compgen -W "contract person" -- "$cur") ;;
  "catalogue 0") mapfile -t COMPREPLY < <(compgen -W "build check dump" -- "$cur") ;;
  "gen "* | "explain "* | "show 0") ;;
  "show "*) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
  "init "* | "report "*) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
  "control "*) mapfile -t COMPREPLY < <(compgen -G "${cur}*.ctl") ;;
  *) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
  esac
  return 0
}

complete -o filenames -F _vora vora
