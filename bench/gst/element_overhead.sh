#!/usr/bin/env bash
# What the velmididec element costs over the velmidi host for the same job:
# a 60 s song rendered by FluidSynth inside the renderer and written to a WAV
# in the decoder's own format, once by `velmidi render` and once by
# `gst-launch-1.0 filesrc ! velmididec ! wavenc ! filesink`. Runs alternate
# between the two so that a machine's drift falls on both, and the median
# of each is compared: target, the element within 1.05x the host.
#   solo-60s.mid   one port with a GS reset: the direct path (the target);
#   dense-8p.mid   eight ports, split per port and mixed (shown as well).
# usage: bench/gst/element_overhead.sh [BIN-DIR]   (default build/release/bin)
# env:   VELMIDI_SOUNDFONT (default the Debian GM SoundFont), RUNS (default 5)
# Exit status 0 when the target is met, 1 when it is missed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
runs=${RUNS:-5}
for needed in "$bin/velmidi" "$bin/libgstvelmidi.so" "$bin/velmidi.mox" "$bin/TimidiS4.exe"; do
  [[ -e $needed ]] || { echo "missing $needed (build the release preset first)"; exit 2; }
done
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 not installed"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config GST_PLUGIN_PATH=$bin GST_REGISTRY=$work/registry.bin
export VELMIDI_SOUNDFONT=${VELMIDI_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
unset VELMIDI_ENGINE
mkdir -p "$XDG_CONFIG_HOME/velmidi"
printf '[General]\nMultiportMode=0\n' >"$XDG_CONFIG_HOME/velmidi/settings.ini"
python3 "$root/bench/synth/make_bench_songs.py" "$work" 8 >/dev/null
# The registry is built once, outside the timed runs, as on a user's machine.
gst-inspect-1.0 velmididec >/dev/null

host_run() { "$bin/velmidi" render "$1" --format native -o "$work/host.wav"; }
element_run() {
  gst-launch-1.0 -q filesrc location="$1" ! velmididec ! wavenc ! filesink location="$work/element.wav"
}
seconds() {  # seconds COMMAND...: the wall time of one run
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  t1=$(date +%s%N)
  echo "scale=3; ($t1 - $t0) / 1000000000" | bc
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

status=0
measure() {  # measure NAME SONG TARGET-OR-EMPTY
  : >"$work/host.times"
  : >"$work/element.times"
  for ((i = 0; i < runs; i++)); do
    seconds host_run "$2" >>"$work/host.times"
    seconds element_run "$2" >>"$work/element.times"
  done
  local host element ratio
  host=$(median <"$work/host.times")
  element=$(median <"$work/element.times")
  ratio=$(echo "scale=3; $element / $host" | bc)
  echo "$1: velmidi render ${host}s, velmididec ${element}s, ratio ${ratio}x${3:+ (target <= $3)}"
  if [[ -n $3 ]] && (($(echo "$ratio > $3" | bc))); then status=1; echo "  target MISSED"; fi
}

echo "FluidSynth with $VELMIDI_SOUNDFONT; median of $runs alternating runs"
measure "solo-60s.mid (direct)" "$work/solo-60s.mid" 1.05
measure "dense-8p.mid (split into 8 ports)" "$work/dense-8p.mid" ""
exit $status
