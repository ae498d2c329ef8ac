#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time on its
# seed corpus. A crash, a timeout, a leak or a broken contract fails the stage.
# VELMIDI_FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${VELMIDI_FUZZ_SECONDS:-60}"
targets=(smf_loader renderer_answers port_writer merge_cuts song_details)
# Each target's seeds; the cut record and the song's details feed on the loader's songs.
declare -A seeds=([smf_loader]=smf_loader [renderer_answers]=renderer_answers [port_writer]=port_writer
                  [merge_cuts]=smf_loader [song_details]=smf_loader)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus, so the checked-in seeds stay as they are.
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  echo "fuzz: $t for ${seconds} s"
  if ! "build/fuzz/bin/${t}_fuzz" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
      -max_len=1048576 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
      "$work/$t/corpus" "fuzz/corpus/${seeds[$t]}" >"$work/$t/log" 2>&1; then
    echo "fuzz: $t FAILED; the last lines of its log and the input that failed:"
    tail -n 40 "$work/$t/log"
    for a in "$work/$t/artifacts"/*; do
      [[ -f "$a" ]] && { echo "--- $a"; od -A x -t x1z "$a" | head -n 32; }
    done
    failed=1
  else
    grep -E '^stat::number_of_executed_units' "$work/$t/log" || true
  fi
done
exit "$failed"
