#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, the renderer and the host, and
# renders the bundled demo song to a WAV file through them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
host=build/release/bin/velmidi
if [[ ! -x "$host" ]]; then
  echo "demo: the velmidi host program is not built yet; nothing to render." >&2
  exit 1
fi
mkdir -p out
"$host" render demo/demo-arrangement.mid -o out/demo-arrangement.wav
echo "demo: wrote $(pwd)/out/demo-arrangement.wav"
