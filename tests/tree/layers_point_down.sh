#!/usr/bin/env bash
# The folders form floors: each may include its own headers and those of the
# floors beneath it, never one above, so no edge of the dependency plan runs
# back up. The renderer program builds on the plug-in's sequence and protocol
# layers; the hosts (velmidi, the element) only on their shared library and
# what the plug-in's boundary declares, never on the plug-in's own layers.
set -euo pipefail
root=${1:?source root}
cd "$root"

declare -A below=(
  [mox]=""
  [common]=""
  [sequence]="common mox"
  [platform]="common mox"
  [renderer]="common mox platform"
  [split]="common mox platform renderer sequence"
  [plugin]="common mox platform renderer sequence split"
  [synth]="common mox platform renderer sequence"
  [hosting]="common mox platform"
  [host]="common mox platform hosting"
  [gst]="common mox platform hosting"
)

status=0
for floor in "${!below[@]}"; do
  [[ -d $floor ]] || continue
  allowed=" $floor ${below[$floor]} "
  while IFS=: read -r file line folder; do
    if [[ $allowed != *" $folder "* ]]; then
      echo "$file:$line: $floor/ includes $folder/, a floor above or beside it"
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z0-9_]+/' \
             --include='*.h' --include='*.cpp' --include='*.cc' "$floor" |
           sed -E 's/^([^:]+):([0-9]+):.*"([a-z0-9_]+)\/$/\1:\2:\3/')
done
if ((status == 0)); then echo "every include points down"; fi
exit $status
