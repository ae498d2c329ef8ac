#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, the renderer, the host, the
# GStreamer element and the manual page (release: everything cmake --install
# puts in place), and renders the bundled demo song to a WAV file through
# them, exactly as a user would: velmidi loads velmidi.mox, which starts the
# renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target velmidi_installable
host=build/release/bin/velmidi
song=demo/demo-arrangement.mid
out=out/demo-arrangement.wav
if [[ ! -f "$song" ]]; then
  echo "demo: $song is missing; nothing to render." >&2
  exit 1
fi
mkdir -p out
# TimidiS4 plays every port itself: the song goes straight to one renderer.
"$host" render "$song" -o "$out"
echo "demo: wrote $(pwd)/$out"
# TimidiCP knows one port only: the plug-in splits the song, one renderer per
# port, and mixes them.
split_out=out/demo-arrangement-split.wav
"$host" render "$song" -o "$split_out" --set "TimidiCPPath=$(pwd)/build/release/bin/TimidiCP.exe"
echo "demo: wrote $(pwd)/$split_out (the same song split into its ports)"
echo "demo: to see the song's ports and the path the plug-in takes: $host inspect $song"
echo "demo: to install it all: cmake --install build/release --prefix ~/.local"
