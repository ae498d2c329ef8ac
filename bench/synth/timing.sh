# Shell helpers the synth benchmarks share; sourced, with $work set to a
# scratch folder first.

# Wall time in seconds of one run of the command; "failed" when it fails.
once() {
  local start end
  start=$(date +%s.%N)
  if ! "$@" >/dev/null 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    echo failed
    return
  fi
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# The middle of the numbers given (the upper middle of an even count).
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
