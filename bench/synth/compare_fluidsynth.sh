#!/usr/bin/env bash
# Renders songs through the plug-in (the velmidi host, FluidSynth inside the
# renderer) and with the fluidsynth program directly, same SoundFont and rate,
# and compares them pair by pair:
#   one-port song (direct path, TimidiS4): the two WAVs must correlate once
#     aligned, and the plug-in's wall time stays within 1.05x the direct one;
#   dense eight-port song (split per port, TimidiCP renderers in parallel):
#     target half the direct wall time or less. fluidsynth on its own folds
#     every port onto channels 0-15 (a lighter, different song: one port's
#     programs win, shared keys cut each other off), so the like-for-like
#     direct render gives it 16 channels per port and 256 voices per port,
#     as the split has; the folded render's time is shown as well.
# usage: bench/synth/compare_fluidsynth.sh [BIN-DIR]   (default build/release/bin)
# env:   VELMIDI_SOUNDFONT (default the Debian GM SoundFont), RUNS (default 3)
# Exit status 0 when every target is met, 1 when one is missed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
sf=${VELMIDI_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
runs=${RUNS:-3}
for tool in "$bin/velmidi" "$bin/TimidiCP.exe" "$bin/TimidiS4.exe"; do
  [[ -x $tool ]] || { echo "missing $tool (build the release preset first)"; exit 2; }
done
command -v fluidsynth >/dev/null || { echo "fluidsynth not installed"; exit 2; }
[[ -f $sf ]] || { echo "no SoundFont at $sf"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private settings store, and FluidSynth with this SoundFont in the renderer.
export XDG_CONFIG_HOME=$work/config
export VELMIDI_SOUNDFONT=$sf
unset VELMIDI_ENGINE
python3 "$here/make_bench_songs.py" "$work" 8 >/dev/null

# Median wall time in seconds of RUNS runs of the command.
wall() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr"; return 1; }
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

plugin() {  # plugin SONG OUT RENDERER
  "$bin/velmidi" render "$1" -o "$2" --format pcm16 --set "TimidiCPPath=$bin/$3" --set MultiportMode=0
}
direct() {  # direct SONG OUT [fluidsynth options]
  fluidsynth -ni -q "${@:3}" -F "$2" -r 44100 "$sf" "$1"
}

status=0
verdict() {  # verdict NAME VALUE OP TARGET
  if (($(echo "$2 $3 $4" | bc -l))); then echo "  $1: $2 (target $3 $4) met"; else
    echo "  $1: $2 (target $3 $4) MISSED"; status=1; fi
}

echo "SoundFont: $sf; renderer and host from $bin; median of $runs runs"
echo "one-port song (direct path, TimidiS4):"
solo_plugin=$(wall plugin "$work/solo-60s.mid" "$work/solo-plugin.wav" TimidiS4.exe)
solo_direct=$(wall direct "$work/solo-60s.mid" "$work/solo-direct.wav")
echo "  plug-in ${solo_plugin}s, fluidsynth ${solo_direct}s"
read -r lag corr < <(python3 "$here/wav_correlate.py" "$work/solo-plugin.wav" "$work/solo-direct.wav" |
                     sed -E 's/lag=(-?[0-9]+) correlation=([-0-9.]+).*/\1 \2/')
echo "  aligned at a lag of $lag frames"
verdict correlation "$corr" ">=" 0.99
verdict "wall-time ratio" "$(echo "scale=3; $solo_plugin / $solo_direct" | bc -l)" "<=" 1.05

echo "dense eight-port song (split, TimidiCP renderers in parallel):"
dense_plugin=$(wall plugin "$work/dense-8p.mid" "$work/dense-plugin.wav" TimidiCP.exe)
dense_direct=$(wall direct "$work/dense-8p.mid" "$work/dense-direct.wav" \
               -o synth.midi-channels=128 -o synth.polyphony=2048)
dense_folded=$(wall direct "$work/dense-8p.mid" "$work/dense-folded.wav")
echo "  plug-in ${dense_plugin}s, fluidsynth ${dense_direct}s (ports folded onto 16 channels: ${dense_folded}s," \
     "ratio $(echo "scale=3; $dense_plugin / $dense_folded" | bc -l))"
verdict "wall-time ratio" "$(echo "scale=3; $dense_plugin / $dense_direct" | bc -l)" "<=" 0.5
exit $status
