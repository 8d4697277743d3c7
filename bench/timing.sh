# timing.sh - what the side-by-side bench scripts share, sourced after they
# set $run (the directory the commands run in) and $out (where the figures
# go): one run of a command measured by GNU time, and the median time and
# peak memory of a file of such runs.

if [ ! -x /usr/bin/time ]; then
  echo "$(basename "$0"): GNU time is needed (Debian: apt-get install time)" >&2
  exit 1
fi

# Runs the command once in $run and appends "<seconds> <peak KiB>" to the
# file $1.
measure() {
  local into=$1
  shift
  (cd "$run" && /usr/bin/time -f "%e %M" -o "$out/timing-$$.txt" "$@" >/dev/null 2>&1) || true
  # GNU time writes a line of its own before its figures when the status is not 0.
  tail -n 1 "$out/timing-$$.txt" >> "$into"
}

# Prints "<median seconds> <largest peak KiB>" of the runs in the file $1.
summarise() {
  sort -n -k1 "$1" | awk '{ t[NR] = $1; if ($2 > m) m = $2 }
    END { printf "%s %d\n", (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2), m }'
}
