#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: asks apt only for what is missing, and updates its lists once.
set -euo pipefail

linux_packages=(
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfluidsynth-dev fluidsynth fluid-soundfont-gm
  libsndfile1-dev libsoxr-dev libcli11-dev python3 time bc ffmpeg
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
  sox libsox-fmt-mp3 help2man man-db bash-completion
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-base-apps
)
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)

wanted=("${linux_packages[@]}")
if [[ "${1:-}" == "--windows" ]]; then
  wanted+=("${windows_packages[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
