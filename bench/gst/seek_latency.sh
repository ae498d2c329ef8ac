#!/usr/bin/env bash
# The time from a seek to the first block after it on a dense 30-minute song
# played by FluidSynth, for targets at 0:10, 15:00 and 29:50: through the
# plug-in (pulled up to the target and dropped, then moved by the renderer's
# own seek) and through velmididec. With a second BIN-DIR, the element of
# that build (one from before the element used the renderer's seek) is timed
# beside this one's. Targets: a seek to 29:50 no more than 1.5x one to 0:10,
# and no more than 1/20 of pulling there.
# usage: bench/gst/seek_latency.sh [BIN-DIR [BEFORE-BIN-DIR]]   (default build/release/bin)
# env:   VELMIDI_SOUNDFONT (default the Debian GM SoundFont)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
before=${2:+$(cd "$2" && pwd)}
program=$bin/../bench/seek_latency
for needed in "$program" "$bin/velmidi.mox" "$bin/TimidiS4.exe" "$bin/libgstvelmidi.so"; do
  [[ -e $needed ]] || { echo "missing $needed (build the release preset first)"; exit 2; }
done
export VELMIDI_ENGINE=fluidsynth VELMIDI_SOUNDFONT=${VELMIDI_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
[[ -e $VELMIDI_SOUNDFONT ]] || { echo "no SoundFont at $VELMIDI_SOUNDFONT"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
python3 - "$root/bench/synth" "$work/dense-30min.mid" <<'PY'
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from make_bench_songs import dense
with open(sys.argv[2], "wb") as f:
    f.write(dense(1, 900))  # one port of eight busy channels, 900 bars of 2 s
PY
song=$work/dense-30min.mid
targets=(10 900 1790)

element() {  # element BIN-DIR: the element of that build, its own registry
  GST_PLUGIN_PATH=$1 GST_REGISTRY=$work/registry-$(echo "$1" | md5sum | cut -c1-8).bin \
    "$program" element "$1" "$song" "${targets[@]}"
}
show() { awk -v what="$1" '{ printf "  %-34s %7s s: %8.3f s\n", what, $1, $2 }'; }

echo "seek to the first block after it, $song (FluidSynth):"
"$program" plugin pull "$bin" "$song" "${targets[@]}" | tee "$work/pull" | show "plug-in, pulled and dropped"
"$program" plugin move "$bin" "$song" "${targets[@]}" | tee "$work/move" | show "plug-in, the renderer's seek"
[[ -n $before ]] && element "$before" | show "velmididec, the build before"
element "$bin" | tee "$work/element" | show "velmididec"

status=0
check() {  # check NAME FILE: the targets on the times in FILE
  local near far pulled
  near=$(awk 'NR == 1 { print $2 }' "$2")
  far=$(awk 'NR == 3 { print $2 }' "$2")
  pulled=$(awk 'NR == 3 { print $2 }' "$work/pull")
  echo "$1: 29:50 takes $(echo "scale=2; $far / $near" | bc)x 0:10 (target <= 1.5)," \
    "1/$(echo "scale=0; $pulled / $far" | bc) of pulling (target <= 1/20)"
  if (($(echo "$far > 1.5 * $near || $far * 20 > $pulled" | bc))); then status=1; echo "  target MISSED"; fi
}
check "plug-in" "$work/move"
check "velmididec" "$work/element"
exit $status
