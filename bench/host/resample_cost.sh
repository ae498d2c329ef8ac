#!/usr/bin/env bash
# What resampling after the plug-in adds to a FluidSynth render of the same
# song: solo-60s.mid (a minute of piano) rendered at the renderer's 48000 Hz
# (held there by the SampleRate setting), then to 96000 and 22050 Hz through
# libsoxr, all as raw files in a private temporary folder. Runs are interleaved (A B C A B C ...), the medians of
# RUNS rounds are compared, and the script fails when a resampled render
# costs 10% or more above the plain one.
# usage: bench/host/resample_cost.sh [BIN-DIR]   (default build/release/bin)
# env:   RUNS (default 7), SOUNDFONT (default the renderer's own choice)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
for tool in "$bin/velmidi" "$bin/velmidi.mox" "$bin/TimidiS4.exe"; do
  [[ -x $tool || -f $tool ]] || { echo "missing $tool (build the release preset first)"; exit 2; }
done
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/synth/make_bench_songs.py" "$work" >/dev/null
export XDG_CONFIG_HOME=$work/config
font=()
[[ -n ${SOUNDFONT:-} ]] && font=(--soundfont "$SOUNDFONT")

# Seconds of one render of the song to the given rate, FluidSynth playing.
seconds_at() {
  local start
  start=$(date +%s.%N)
  "$bin/velmidi" render "$work/solo-60s.mid" -q --engine fluidsynth "${font[@]}" --rate "$1" \
    --set SampleRate=-48000 \
    -o "$work/out.raw" 2>"$work/stderr" || { cat "$work/stderr"; exit 1; }
  echo "$(date +%s.%N) - $start" | bc -l
}

plain=() up=() down=()
for ((round = 0; round < runs; round++)); do
  plain+=("$(seconds_at 48000)")
  up+=("$(seconds_at 96000)")
  down+=("$(seconds_at 22050)")
done
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
p=$(median "${plain[@]}")
status=0
echo "FluidSynth render of solo-60s.mid, median of $runs interleaved runs:"
printf '  48000 Hz, as rendered:         %.3fs\n' "$p"
for pair in "96000:$(median "${up[@]}")" "22050:$(median "${down[@]}")"; do
  rate=${pair%%:*} t=${pair#*:}
  share=$(echo "100 * ($t - $p) / $p" | bc -l)
  printf '  %s Hz, resampled from 48000:  %.3fs (%+.1f%%)\n' "$rate" "$t" "$share"
  (($(echo "$share >= 10" | bc -l))) && status=1
done
((status == 0)) && echo "resampling costs under 10% of the render" || echo "resampling costs 10% or more"
exit $status
