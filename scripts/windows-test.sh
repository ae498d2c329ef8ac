#!/usr/bin/env bash
# The Windows stage: cross-builds velmidi with mingw-w64, checks what the
# module exports and imports, runs the Windows tests under wine (headless, in
# a throw-away prefix), renders two songs through the DLL, and compares the
# PCM with what the Linux build renders from the same songs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win=build/mingw

passed=0
failed=0
failures=()
pass() { passed=$((passed + 1)); echo "PASS: $1"; }
fail() { failed=$((failed + 1)); failures+=("$1"); echo "FAIL: $1"; }
summary() {
  echo "windows-test: $passed passed, $failed failed"
  if ((failed)); then
    printf '  failed: %s\n' "${failures[@]}"
    exit 1
  fi
}

bash scripts/setup.sh --windows

# The Linux side of the comparison: the dev build scripts/test.sh left, or a
# build of its own when there is none.
linux=${VELMIDI_LINUX_BUILD:-build/dev}
if [[ ! -f $linux/CMakeCache.txt ]]; then
  linux=build/win
  cmake -S . -B $linux -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if cmake --preset mingw >/dev/null && cmake --build --preset mingw -j6 &&
   cmake --build $linux -j6 --target velmidi_mox velmidi_synth win_host write_test_songs; then
  pass "Windows cross-build and the Linux programs for the comparison"
else
  fail "build"
  summary
fi

# ---- what the binaries export and import ----------------------------------------
dump=$(x86_64-w64-mingw32-objdump -p $win/bin/velmidi.mox)
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {exit} on' <<<"$dump")
addresses=$(awk '/^Export Address Table -- Ordinal Base/ {on = 1; next} on && NF == 0 {exit} on' <<<"$dump")
if [[ $(wc -l <<<"$exports") -eq 1 && $exports =~ \[\ +0\]\ mox_CreateInstance$ &&
      $(wc -l <<<"$addresses") -eq 1 && $addresses =~ \+base\[\ +1\] ]] &&
   grep -q "Ordinal Base 1" <<<"$dump"; then
  pass "velmidi.mox exports mox_CreateInstance alone, at ordinal 1"
else
  fail "velmidi.mox exports: $(tr '\n' ' ' <<<"$exports$addresses")"
fi

# Windows' own DLLs only: no C++ runtime beside the module, and psapi is
# looked up at run time rather than imported.
system_dlls='^(kernel32|user32|shell32|msvcrt|advapi32|ntdll)\.dll$'
for binary in $win/bin/velmidi.mox $win/bin/TimidiCP.exe $win/bin/TimidiS4.exe $win/bin/win_host.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ {print tolower($3)}')
  foreign=$(grep -Ev "$system_dlls" <<<"$imports" || true)
  if [[ -n $imports && -z $foreign ]]; then
    pass "$(basename "$binary") imports system DLLs only ($(tr '\n' ' ' <<<"$imports"))"
  else
    fail "$(basename "$binary") imports $(tr '\n' ' ' <<<"$foreign")"
  fi
done

# ---- wine, headless, in a prefix of its own ---------------------------------------
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# One server for every launch below; it is ended at the end (and by cleanup).
mkdir -p "$WINEPREFIX"
wineserver -p
if ! wineboot -i >/dev/null 2>&1; then
  fail "wineboot -i: no wine prefix"
  summary
fi

# Every test program of the Windows build, one wine launch each.
for program in $win/tests/*_test.exe $win/tests/*_tests.exe; do
  name=$(basename "$program" .exe)
  if timeout 300 wine "$program" --gtest_brief=1 >"$scratch/$name.log" 2>&1; then
    pass "$name under wine ($(grep -Eo '[0-9]+ tests? from [0-9]+ test suites? ran' "$scratch/$name.log" | head -1))"
  else
    fail "$name under wine"
    tail -n 60 "$scratch/$name.log"
  fi
done

# ---- the same songs through the DLL, on Windows and on Linux -------------------------
songs=$scratch/songs
mkdir -p "$songs"
if ! $linux/bin/write_test_songs "$songs"; then
  fail "write_test_songs"
  summary
fi
render() { # render <song> <multiport> <tag> [win_host option...]
  local song=$1 mode=$2 tag=$3
  shift 3
  timeout 300 wine $win/bin/win_host.exe "$win/bin/velmidi.mox" "$songs/$song.mid" "$songs/$song-$tag-win.wav" \
    --renderer "$(winepath -w "$root/$win/bin/TimidiCP.exe" 2>/dev/null)" --multiport "$mode" "$@" \
    >"$scratch/$song-win.log" 2>&1 &&
    VELMIDI_ENGINE=tone $linux/bin/win_host "$linux/bin/velmidi.mox" "$songs/$song.mid" "$songs/$song-$tag-linux.wav" \
      --renderer "$root/$linux/bin/TimidiCP.exe" --multiport "$mode" "$@" >"$scratch/$song-linux.log" 2>&1
}
for pair in "one_port_reset:0:direct" "three_ports:0:split"; do
  IFS=: read -r song mode tag <<<"$pair"
  if ! render "$song" "$mode" "$tag"; then
    fail "$song ($tag) did not render: $(cat "$scratch/$song-win.log" "$scratch/$song-linux.log" 2>/dev/null | tr '\n' ' ')"
    continue
  fi
  pass "$song ($tag) rendered under wine: $(grep -a '^rendered' "$scratch/$song-win.log")"
  if cmp -s "$songs/$song-$tag-win.wav" "$songs/$song-$tag-linux.wav"; then
    pass "$song ($tag): Windows and Linux PCM bit-identical"
  else
    fail "$song ($tag): Windows and Linux PCM differ ($(cmp "$songs/$song-$tag-win.wav" "$songs/$song-$tag-linux.wav" | head -1); linux: $(cat "$scratch/$song-linux.log"))"
  fi
done

# ---- a temporary folder named outside the ANSI code page ----------------------------
# The prefix's own TEMP and TMP name a folder in Cyrillic, Japanese and Hebrew,
# which no single ANSI code page holds: the split song's per-port files go
# there, each renderer must open its file by that name, and the PCM must still
# be the Linux build's.
unicode_temp='velmidi Тест 日本 עברית'
if mkdir -p "$WINEPREFIX/drive_c/$unicode_temp" &&
   wine reg add 'HKCU\Environment' /v TEMP /t REG_SZ /d "C:\\$unicode_temp" /f >/dev/null 2>&1 &&
   wine reg add 'HKCU\Environment' /v TMP /t REG_SZ /d "C:\\$unicode_temp" /f >/dev/null 2>&1; then
  # Played through, and restarted from the file-name slot after 30000 frames
  # (the slot speaks the ANSI code page, so the renderer must know its song
  # by the UTF-16 name it was started with).
  for pair in "unicode-temp:" "unicode-temp-rewound:--rewind-after 30000"; do
    IFS=: read -r tag options <<<"$pair"
    # shellcheck disable=SC2086 # the options are words
    if ! render three_ports 0 "$tag" $options; then
      fail "three_ports ($tag) with a temporary folder outside the ANSI code page did not render: $(tr '\n' ' ' <"$scratch/three_ports-win.log")"
    elif cmp -s "$songs/three_ports-$tag-win.wav" "$songs/three_ports-$tag-linux.wav"; then
      pass "three_ports (split, $tag, temporary folder '$unicode_temp'): Windows and Linux PCM bit-identical"
    else
      fail "three_ports (split, $tag, temporary folder '$unicode_temp'): Windows and Linux PCM differ ($(tr '\n' ' ' <"$scratch/three_ports-win.log"))"
    fi
  done
  if [[ -n $(ls -A "$WINEPREFIX/drive_c/$unicode_temp") ]]; then
    fail "files left in the temporary folder '$unicode_temp': $(ls -A "$WINEPREFIX/drive_c/$unicode_temp" | tr '\n' ' ')"
  fi
else
  fail "could not point the prefix's TEMP and TMP at '$unicode_temp'"
fi

wineserver -k >/dev/null 2>&1 || true
wineserver -w
summary
