#!/bin/bash
# Kelpa menu's resident key pressed on the keyboard of a private virtual X display: runs the
# test program in a copy of the tests' prefix that draws on X, with a Wine server of its own,
# so that the other tests never see the driver change.
#   resident-e2e.sh <build folder>
set -euo pipefail
build="$(realpath "${1:?usage: resident-e2e.sh <build folder>}")"
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"
base="$build/wineprefix-test"
copy="$build/wineprefix-resident"
probe="$build/tests/e2e/e2e_resident_x11_tests.exe"
emu="$root/scripts/wine-emu.sh"
source "$root/scripts/wine-env.sh"
: "${KELPA_EXE:=$(wine_path "$build/Kelpa.exe")}"
export KELPA_EXE

[ -f "$base/system.reg" ] || die "the tests' prefix $base is not prepared"
command -v Xvfb >/dev/null || die "Xvfb is not installed"
xdotool="$(command -v xdotool)" || die "xdotool is not installed"

stamp="$copy/.kelpa-resident-x11"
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

# The X server picks a free display number itself and tells it through a pipe, so that runs
# of several checkouts at once never meet on one display.
fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  WINEPREFIX="$copy" wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$fifo"
}
trap cleanup EXIT
n="$(timeout 20 head -n 1 "$fifo" || true)"
[ -n "$n" ] || die "Xvfb did not start"
export DISPLAY=":$n" WINEPREFIX="$copy"
wineserver -k 2>/dev/null || true
# The test asks for each key press with a file in this folder; the press done, the file goes.
requests="$(mktemp -d)"
cleanup_requests() { rm -rf "$requests"; cleanup; }
trap cleanup_requests EXIT
KELPA_KEY_REQUESTS="$(wine_path "$requests")" "$emu" "$probe" "$@" &
probe_pid=$!
while kill -0 "$probe_pid" 2>/dev/null; do
  for request in "$requests"/press-*; do
    [ -e "$request" ] || continue
    "$xdotool" key --clearmodifiers ctrl+alt+space || echo "xdotool failed" >&2
    rm -f "$request"
  done
  sleep 0.1
done
wait "$probe_pid"
