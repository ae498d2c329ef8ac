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

python3 - "$work/long.mid" "$events" <<'PY'
import struct, sys
path, n = sys.argv[1], int(sys.argv[2])
gs = bytes([0x00, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7])
body = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20") + gs
body += bytes([0x01, 0x90, 60, 100, 0x01, 0x80, 60, 0]) * (n // 2)  # a note a tick, on and off
body += b"\x00\xFF\x2F\x00"
with open(path, "wb") as out:
    out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(body)) + body)
PY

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
