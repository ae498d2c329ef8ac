#!/usr/bin/env bash
# From a clean clone of this repository (what is committed): scripts/demo.sh,
# then cmake --install of the release build it made, and the installed tree
# checked: bin/velmidi runs, with the plug-in and the renderer of
# lib/velmidi/; the manual page renders; the completion loads; the element
# plays; and the README's GStreamer example works on the demo's build.
# Slow: a release build from nothing. Exits 77 (skipped) outside a git clone.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || {
  echo "install after demo: $source_dir is no git clone; skipped" >&2
  exit 77
}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmidi-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Nothing of the user's is read or written: settings, GStreamer's registry.
export XDG_CONFIG_HOME=$work/config GST_REGISTRY=$work/gst-registry.bin
# The build shares the machine with the other tests.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}

fail() {
  echo "install after demo: $*" >&2
  exit 1
}

# Runs a step, showing its output only when it fails.
step() {
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    fail "$name failed: $*"
  }
}

step clone git clone -q "$source_dir" "$work/clone"
step demo bash "$work/clone/scripts/demo.sh"
step install cmake --install "$work/clone/build/release" --prefix "$work/prefix"

prefix=$work/prefix
for file in bin/velmidi lib/velmidi/velmidi.mox lib/velmidi/TimidiS4.exe lib/velmidi/TimidiCP.exe \
  lib/gstreamer-1.0/libgstvelmidi.so share/man/man1/velmidi.1 share/bash-completion/completions/velmidi; do
  [[ -f $prefix/$file ]] || fail "$file is not installed"
done

# The installed program finds the plug-in and the renderer installed beside it.
version=$("$prefix/bin/velmidi" --version) || fail "velmidi --version failed"
[[ $version == "velmidi "* ]] || fail "velmidi --version says: $version"
grep -qF "$prefix/lib/velmidi/velmidi.mox" <<<"$version" || fail "velmidi uses another plug-in: $version"
grep -qF "$prefix/lib/velmidi/TimidiS4.exe" <<<"$version" || fail "velmidi uses another renderer: $version"
step render "$prefix/bin/velmidi" render "$work/clone/demo/demo-solo.mid" -o "$work/solo.wav"
[[ -s $work/solo.wav ]] || fail "the installed velmidi wrote no audio"

man -l "$prefix/share/man/man1/velmidi.1" 2>/dev/null | grep -q "velmidi render" ||
  fail "the manual page does not render"
bash -c 'source "$1" && complete -p velmidi' _ "$prefix/share/bash-completion/completions/velmidi" \
  >/dev/null || fail "the completion does not load"

# The installed element, from lib/gstreamer-1.0/, with the plug-in of lib/velmidi/.
step element env GST_PLUGIN_PATH="$prefix/lib/gstreamer-1.0" gst-launch-1.0 -q \
  filesrc location="$work/clone/demo/demo-solo.mid" ! velmididec ! audioconvert ! wavenc ! \
  filesink location="$work/element.wav"
[[ -s $work/element.wav ]] || fail "the installed element wrote no audio"
# The README's example, as written, on the demo's own build.
(
  cd "$work/clone"
  step readme env GST_PLUGIN_PATH=build/release/bin gst-launch-1.0 filesrc location=demo/demo-solo.mid ! \
    velmididec ! audioconvert ! flacenc ! filesink location="$work/song.flac"
)
[[ -s $work/song.flac ]] || fail "the README's GStreamer example wrote nothing"
echo "install after demo: the installed tree plays"
