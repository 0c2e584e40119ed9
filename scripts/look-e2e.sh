#!/bin/bash
# Kelpa menu in the dark and the light look, on a private virtual X display (the colours are
# read from the screen), in a copy of the tests' prefix with a Wine server of its own, so that
# the other tests never see the changed choice or driver.
#   look-e2e.sh <build folder>
set -euo pipefail
build="$(realpath "${1:?usage: look-e2e.sh <build folder>}")"
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"
base="$build/wineprefix-test"
copy="$build/wineprefix-look"
probe="$build/tests/e2e/e2e_look_tests.exe"
emu="$root/scripts/wine-emu.sh"
source "$root/scripts/wine-env.sh"
: "${KELPA_EXE:=$(wine_path "$build/Kelpa.exe")}"
export KELPA_EXE

[ -f "$base/system.reg" ] || die "the tests' prefix $base is not prepared"
command -v Xvfb >/dev/null || die "Xvfb is not installed"

stamp="$copy/.kelpa-look-x11"
# The base's stamp names the version of the script that prepared it.
base_stamp="$(ls -t "$base"/.kelpa-prefix-null* 2>/dev/null | head -1 || true)"
if [ ! -f "$stamp" ] || [ -z "$base_stamp" ] || [ "$base_stamp" -nt "$stamp" ]; then
  WINEPREFIX="$copy" wineserver -k 2>/dev/null || true
  rm -rf "$copy"
  cp -a "$base" "$copy"  # never cp -al: Wine rewrites its registry files in place
  reg="$(mktemp)"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="x11"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n"Decorated"="N"\r\n\r\n'
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  DISPLAY= WINEPREFIX="$copy" wine regedit /S "$(wine_path "$reg")" >/dev/null 2>&1 || { rm -f "$reg"; die "regedit failed in $copy"; }
  rm -f "$reg"
  WINEPREFIX="$copy" wineserver -w
  touch "$stamp"
fi

n=130
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  WINEPREFIX="$copy" wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$n" ] || die "Xvfb did not start on :$n"
export DISPLAY=":$n" WINEPREFIX="$copy"
wineserver -k 2>/dev/null || true

KELPA_LOOK_E2E=1 "$emu" "$probe"
