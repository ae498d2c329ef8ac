#!/usr/bin/env bash
# Renders songs through the plug-in (the velmidi host, FluidSynth inside the
# renderer) and with FluidSynth directly, same SoundFont and rate, and
# compares them pair by pair. Runs are interleaved (A B A B ..., RUNS rounds)
# and each side's median is shown, so a busy spell on the machine falls on
# both sides alike.
#   one-port song (direct path, TimidiS4) against the fluidsynth program: the
#     two WAVs must correlate once aligned, and the plug-in's wall time stays
#     within 1.05x the direct one;
#   dense eight-port song (split per port, TimidiCP renderers in parallel)
#     against fluid_ports, one FluidSynth playing each port on its own 16
#     channels with 256 voices for each 16 (the like-for-like reference):
#     target half its wall time or less. The fluidsynth program cannot be
#     that reference: its file player ignores port meta events, so even
#     with synth.midi-channels=128 it folds every port onto channels 0-15 (a
#     lighter, different song: one port's programs win, shared keys cut each
#     other off). Its time (128 channels, 2048 voices) is shown for
#     information only.
# usage: bench/synth/compare_fluidsynth.sh [BIN-DIR]   (default build/release/bin;
#        fluid_ports is taken from BIN-DIR/../bench)
# env:   VELMIDI_SOUNDFONT (default the Debian GM SoundFont), RUNS (default 3)
# Exit status 0 when every target is met, 1 when one is missed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
sf=${VELMIDI_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
runs=${RUNS:-3}
ports_driver=$(cd "$bin/../bench" 2>/dev/null && pwd)/fluid_ports
for tool in "$bin/velmidi" "$bin/TimidiCP.exe" "$bin/TimidiS4.exe" "$ports_driver"; do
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

. "$here/timing.sh"

# Runs the named commands A B C A B C ..., RUNS rounds, and leaves each one's
# median wall time in medians[] (in the order given).
medians=()
interleave() {
  local -a times=()
  local round k t
  for ((round = 0; round < runs; round++)); do
    for ((k = 1; k <= $#; k++)); do
      t=$(once ${!k})
      [[ $t != failed ]] || { echo "${!k} failed"; exit 2; }
      times[k]+="$t "
    done
  done
  medians=()
  for ((k = 1; k <= $#; k++)); do
    # shellcheck disable=SC2086  # the times are words
    medians+=("$(median ${times[k]})")
  done
}

plugin() {  # plugin SONG OUT RENDERER
  "$bin/velmidi" render "$1" -o "$2" --format pcm16 --set "TimidiCPPath=$bin/$3" --set MultiportMode=0
}
direct() {  # direct SONG OUT [fluidsynth options]
  fluidsynth -ni -q "${@:3}" -F "$2" -r 44100 "$sf" "$1"
}
solo_plugin() { plugin "$work/solo-60s.mid" "$work/solo-plugin.wav" TimidiS4.exe; }
solo_direct() { direct "$work/solo-60s.mid" "$work/solo-direct.wav"; }
dense_plugin() { plugin "$work/dense-8p.mid" "$work/dense-plugin.wav" TimidiCP.exe; }
dense_ports() { "$ports_driver" "$work/dense-8p.mid" "$work/dense-ports.wav" "$sf"; }
dense_folded() { direct "$work/dense-8p.mid" "$work/dense-folded.wav" -o synth.midi-channels=128 -o synth.polyphony=2048; }

status=0
verdict() {  # verdict NAME VALUE OP TARGET
  if (($(echo "$2 $3 $4" | bc -l))); then echo "  $1: $2 (target $3 $4) met"; else
    echo "  $1: $2 (target $3 $4) MISSED"; status=1; fi
}
aligned() {  # aligned A.wav B.wav: "LAG CORRELATION"
  python3 "$here/wav_correlate.py" "$1" "$2" | sed -E 's/lag=(-?[0-9]+) correlation=([-0-9.]+).*/\1 \2/'
}

echo "SoundFont: $sf; renderer and host from $bin; medians of $runs interleaved runs"
echo "one-port song (direct path, TimidiS4) against the fluidsynth program:"
interleave solo_plugin solo_direct
solo_plugin_s=${medians[0]} solo_direct_s=${medians[1]}
echo "  plug-in ${solo_plugin_s}s, fluidsynth program ${solo_direct_s}s"
read -r lag corr < <(aligned "$work/solo-plugin.wav" "$work/solo-direct.wav")
echo "  aligned at a lag of $lag frames"
verdict correlation "$corr" ">=" 0.99
verdict "wall-time ratio" "$(echo "scale=3; $solo_plugin_s / $solo_direct_s" | bc -l)" "<=" 1.05

echo "dense eight-port song (split, TimidiCP renderers in parallel) against fluid_ports:"
interleave dense_plugin dense_ports dense_folded
dense_plugin_s=${medians[0]} dense_ports_s=${medians[1]} dense_folded_s=${medians[2]}
echo "  plug-in split ${dense_plugin_s}s; fluid_ports, one FluidSynth, each port on its own 16 channels" \
     "(like for like) ${dense_ports_s}s"
read -r lag corr < <(aligned "$work/dense-plugin.wav" "$work/dense-ports.wav")
echo "  the two aligned at a lag of $lag frames, correlation $corr (shown, not a target; fluid_ports starts" \
     "at the first note, the plug-in keeps the lead-in)"
echo "  for information, not like for like: the fluidsynth program with 128 channels and 2048" \
     "voices, which still folds every port onto channels 0-15, ${dense_folded_s}s"
verdict "wall-time ratio" "$(echo "scale=3; $dense_plugin_s / $dense_ports_s" | bc -l)" "<=" 0.5
exit $status
