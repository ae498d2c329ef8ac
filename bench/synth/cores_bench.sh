#!/usr/bin/env bash
# One song on several cores: velmidi render (FluidSynth in the renderer, its
# threads left to auto, which takes the N processors it is pinned to) against
# the fluidsynth program at its defaults and at its best (-z 4096,
# synth.cpu-cores=N), each pinned with taskset to the same N processors, runs
# interleaved (velmidi, default, best, velmidi, ...) and each side's median
# shown. Songs: a dense 16-channel song and a black-MIDI song of 64 tracks
# (make_core_songs.py), both through the direct path (TimidiS4, one
# renderer). Targets, checked where N is 6:
#   dense: velmidi no slower than fluidsynth's best on the same cores;
#   black: velmidi no slower than fluidsynth's best, and at least 8 times
#          real time.
# usage: bench/synth/cores_bench.sh [BIN-DIR]   (default build/release/bin)
# env:   CORES    core counts to try (default "1 2 4 6", cut to what this
#                 process may run on); CPUS: the processors to pin to, in
#                 order (default: this process's affinity)
#        RUNS     rounds (default 3); DENSE / BLACK: song lengths in s
#                 (default 150 and 120); VELMIDI_SOUNDFONT (default Debian's GM)
# Exit status 0 when every target is met, 1 when one is missed, 2 on a fault.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
sf=${VELMIDI_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
runs=${RUNS:-3}
for tool in "$bin/velmidi" "$bin/TimidiS4.exe"; do
  [[ -x $tool ]] || { echo "missing $tool (build the release preset first)"; exit 2; }
done
command -v fluidsynth >/dev/null || { echo "fluidsynth not installed"; exit 2; }
command -v taskset >/dev/null || { echo "taskset not installed"; exit 2; }
[[ -f $sf ]] || { echo "no SoundFont at $sf"; exit 2; }

read -r -a cpus <<<"${CPUS:-$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')}"
cpus=(${cpus[@]//,/ })
wanted=(${CORES:-1 2 4 6})
counts=()
for n in "${wanted[@]}"; do
  if ((n <= ${#cpus[@]})); then counts+=("$n"); else echo "skipping $n cores: only ${#cpus[@]} to pin to"; fi
done
((${#counts[@]} > 0)) || { echo "no core count to try"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
export VELMIDI_SOUNDFONT=$sf
unset VELMIDI_ENGINE VELMIDI_THREADS
python3 "$here/make_core_songs.py" "$work" "${DENSE:-150}" "${BLACK:-120}" >/dev/null

. "$here/timing.sh"

pinned=""
velmidi_side() {  # SONG N
  taskset -c "$pinned" "$bin/velmidi" render "$work/$1.mid" -o "$work/$1-velmidi.wav" --format pcm16 -q \
    --set "TimidiCPPath=$bin/TimidiS4.exe" --set MultiportMode=-1
}
fluid_default() { taskset -c "$pinned" fluidsynth -ni -q -F "$work/$1-default.wav" -r 44100 "$sf" "$work/$1.mid"; }
fluid_best() {
  taskset -c "$pinned" fluidsynth -ni -q -z 4096 -o "synth.cpu-cores=$2" -F "$work/$1-best.wav" -r 44100 \
    "$sf" "$work/$1.mid"
}

status=0
verdict() {  # NAME VALUE OP TARGET
  if (($(echo "$2 $3 $4" | bc -l))); then echo "    $1: $2 (target $3 $4) met"; else
    echo "    $1: $2 (target $3 $4) MISSED"; status=1; fi
}

echo "SoundFont $sf; medians of $runs interleaved runs; processors ${cpus[*]}"
for song in dense-16ch black-64t; do
  for n in "${counts[@]}"; do
    pinned=$(IFS=,; echo "${cpus[*]:0:n}")
    declare -a tv=() td=() tb=()
    for ((round = 0; round < runs; round++)); do
      t=$(once velmidi_side "$song" "$n"); [[ $t != failed ]] || exit 2; tv+=("$t")
      t=$(once fluid_default "$song"); [[ $t != failed ]] || exit 2; td+=("$t")
      t=$(once fluid_best "$song" "$n"); [[ $t != failed ]] || exit 2; tb+=("$t")
    done
    v=$(median "${tv[@]}") d=$(median "${td[@]}") b=$(median "${tb[@]}")
    seconds=$(python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnframes()/w.getframerate())" \
      "$work/$song-velmidi.wav")
    echo "  $song on $n core(s) [$pinned]: velmidi ${v}s ($(echo "scale=1; $seconds / $v" | bc -l)x real time)," \
      "fluidsynth -F ${d}s, fluidsynth -z 4096 cpu-cores=$n ${b}s"
    if ((n == 6)); then
      verdict "velmidi / fluidsynth's best" "$(echo "scale=3; $v / $b" | bc -l)" "<=" 1.0
      if [[ $song == black-64t ]]; then
        verdict "real-time factor" "$(echo "scale=1; $seconds / $v" | bc -l)" ">=" 8
      fi
    fi
  done
done
exit $status
