#!/usr/bin/env bash
# The whole-process time of `velmidi render --to 0.05` on a long one-port song
# (10,000,000 events by default, GS reset first, so Open plays it directly):
# what a user waits for the song to be read, merged and handed to its
# renderer. With several BIN-DIRs the builds run interleaved (A B A B ...,
# RUNS rounds) and each one's median is shown.
# usage: bench/host/long_song_start.sh [BIN-DIR...]   (default build/release/bin)
# env:   EVENTS (default 10000000), RUNS (default 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
(($# > 0)) || set -- "$root/build/release/bin"
events=${EVENTS:-10000000}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/host/long_song.py" "$work/long.mid" "$events"

declare -A times
for ((round = 0; round < runs; round++)); do
  for bin in "$@"; do
    start=$(date +%s.%N)
    # A settings store of its own for each build: each plays its own renderer.
    # Its stderr is shown only when it fails: the renderer tells of stolen
    # voices, a note a tick being more than FluidSynth's voices ring out.
    XDG_CONFIG_HOME=$work/config-$(echo "$bin" | md5sum | cut -c1-8) \
      "$bin/velmidi" render "$work/long.mid" --to 0.05 -o "$work/out.wav" >/dev/null 2>"$work/stderr" ||
      { cat "$work/stderr"; exit 1; }
    end=$(date +%s.%N)
    times[$bin]+="$(echo "$end - $start" | bc -l) "
  done
done
echo "velmidi render --to 0.05 of $events events, median of $runs interleaved runs:"
for bin in "$@"; do
  # shellcheck disable=SC2086  # the times are words
  median=$(printf '%s\n' ${times[$bin]} | sort -g | sed -n "$(((runs + 1) / 2))p")
  echo "  $bin: ${median}s"
done
