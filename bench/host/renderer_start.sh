#!/usr/bin/env bash
# When `velmidi render` of a long one-port song (10,000,000 events by
# default) starts its renderer, against Open alone (open_alone: the plug-in
# loaded, the song read and opened, nothing else): velmidi's own reading of
# the song must not hold the renderer back. The renderer is an exec-ing
# wrapper that notes the time it starts; runs are interleaved (A B A B ...,
# RUNS rounds) and the medians of the times from launch to renderer start
# are shown.
# usage: bench/host/renderer_start.sh [BIN-DIR]   (default build/release/bin;
#        open_alone is taken from BIN-DIR/../bench)
# env:   EVENTS (default 10000000), RUNS (default 9)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
alone=$(cd "$bin/../bench" 2>/dev/null && pwd)/open_alone
for tool in "$bin/velmidi" "$bin/velmidi.mox" "$bin/TimidiS4.exe" "$alone"; do
  [[ -x $tool || -f $tool ]] || { echo "missing $tool (build the release preset first)"; exit 2; }
done
events=${EVENTS:-10000000}
runs=${RUNS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/host/long_song.py" "$work/long.mid" "$events"
# Both names, since the plug-in picks TimidiS4 beside TimidiCP for a song it plays directly.
mkdir "$work/wrap"
for name in TimidiS4.exe TimidiCP.exe; do
  printf '#!/bin/sh\ndate +%%s.%%N >"%s/started"\nexec "%s/%s" "$@"\n' "$work" "$bin" "$name" >"$work/wrap/$name"
  chmod +x "$work/wrap/$name"
done
export XDG_CONFIG_HOME=$work/config
"$bin/velmidi" config set TimidiCPPath "$work/wrap/TimidiCP.exe" >/dev/null

# Seconds from the launch to the renderer's start, for one run of "$@".
started_after() {
  rm -f "$work/started"
  local launched
  launched=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr"; exit 1; }
  [[ -f $work/started ]] || { echo "the renderer did not start: $*"; exit 1; }
  echo "$(cat "$work/started") - $launched" | bc -l
}

render_times=() alone_times=()
for ((round = 0; round < runs; round++)); do
  render_times+=("$(started_after "$bin/velmidi" render "$work/long.mid" --to 0.05 -o "$work/out.wav")")
  alone_times+=("$(started_after "$alone" "$bin/velmidi.mox" "$work/wrap/TimidiCP.exe" "$work/long.mid")")
done
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
echo "renderer start after launch, $events events, median of $runs interleaved runs:"
echo "  velmidi render: $(median "${render_times[@]}")s"
echo "  Open alone:     $(median "${alone_times[@]}")s"
