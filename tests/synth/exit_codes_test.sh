#!/usr/bin/env bash
# The renderer program's exit codes: bad command lines and unreadable songs
# each end it with their own code and a message on stderr.
set -uo pipefail
bin=${1:?renderer folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'not a MIDI file' >"$work/junk.mid"
fail=0
expect() {  # expect CODE TEXT-IN-STDERR PROGRAM ARGS...
  local want=$1 text=$2; shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [[ $got -ne $want ]] || ! grep -q -- "$text" "$work/err"; then
    echo "FAIL: $* -> exit $got (want $want), stderr: $(cat "$work/err")"
    fail=1
  fi
}
expect 2 "expected 4 arguments" "$bin/TimidiCP.exe"
expect 2 "expects /c" "$bin/TimidiS4.exe" song.mid "" 12 link
expect 2 "process id" "$bin/TimidiCP.exe" song.mid "" abc link
expect 2 "link name" "$bin/TimidiCP.exe" song.mid "" 12 "a/b"
expect 3 "cannot open the MIDI file" "$bin/TimidiCP.exe" "$work/missing.mid" "" 12 link
expect 3 "not a Standard MIDI File" "$bin/TimidiS4.exe" /c "$work/junk.mid" "" 12 link
"$bin/TimidiS4.exe" --help | grep -q "usage: TimidiS4.exe /c" || { echo "FAIL: --help"; fail=1; }
exit $fail
