#!/usr/bin/env bash
# Only platform/ may include an operating-system header: everything else goes
# through platform/platform.h, so the two backends stay the only call sites.
set -euo pipefail
root=${1:?source root}
cd "$root"
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows\.h|winbase\.h|psapi\.h|shellapi\.h|unistd\.h|dlfcn\.h|poll\.h|fcntl\.h|signal\.h|spawn\.h|pthread\.h|dirent\.h|termios\.h|malloc\.h|sys/[^>]*)>'
hits=$(grep -rnE "$pattern" --include='*.h' --include='*.cpp' --include='*.cc' \
         mox common plugin sequence split renderer host gst synth tests bench fuzz 2>/dev/null || true)
if [[ -n "$hits" ]]; then
  echo "OS headers outside platform/:"
  echo "$hits"
  exit 1
fi
echo "no OS header outside platform/"
