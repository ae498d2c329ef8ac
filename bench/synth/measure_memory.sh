#!/usr/bin/env bash
# Peak memory of a split render: the dense eight-port song through the
# plug-in, each of its eight TimidiCP renderers watched from /proc, once with
# FluidSynth's dynamic sample loading and once without. Prints each
# renderer's peak RSS and CPU time and their sum (they all run at once).
# usage: bench/synth/measure_memory.sh [BIN-DIR]   (default build/release/bin)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
sf=${VELMIDI_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
unset VELMIDI_ENGINE VELMIDI_SOUNDFONT
python3 "$here/make_bench_songs.py" "$work" 8 >/dev/null

# The renderer under a name of its own (kind TimidiCP) with its configuration
# beside it, started through a wrapper that records its peak memory. The
# renderer must keep the process id the plug-in started (the plug-in takes
# the shared memory from that process), so the wrapper execs it and a watcher
# beside it samples its peak RSS (VmHWM, which only grows) and its CPU time.
mkdir -p "$work/renderer"
ln -s "$bin/TimidiCP.exe" "$work/renderer/TimidiCP.exe"
cat >"$work/wrap" <<WRAP
#!/usr/bin/env bash
pid=\$\$
tick=\$(getconf CLK_TCK)
while [ -r /proc/\$pid/status ]; do
  hwm=\$(awk '/^VmHWM/ { print \$2 }' /proc/\$pid/status 2>/dev/null)
  cpu=\$(awk -v tick=\$tick '{ printf "%.2f", (\$14 + \$15) / tick }' /proc/\$pid/stat 2>/dev/null)
  [ -n "\$hwm" ] && echo "\$hwm \$cpu" >"$work/usage.\$pid"
  sleep 0.05
done </dev/null >/dev/null 2>&1 &
exec "$work/renderer/TimidiCP.exe" "\$@"
WRAP
chmod +x "$work/wrap"

for dynamic in 1 0; do
  rm -f "$work"/usage.*
  printf 'soundfont=%s\ndynamic-sample-loading=%s\n' "$sf" "$dynamic" >"$work/renderer/velmidi-renderer.ini"
  "$bin/velmidi" render "$work/dense-8p.mid" -o "$work/out.wav" --set "TimidiCPPath=$work/wrap" \
    --set MultiportMode=0 >/dev/null
  echo "dynamic-sample-loading=$dynamic:"
  cat "$work"/usage.* | awk '{ printf "  renderer: peak RSS %6.1f MiB, CPU %5.2f s\n", $1 / 1024, $2; total += $1 }
                            END { printf "  %d renderers, sum of peaks %.1f MiB\n", NR, total / 1024 }'
done
