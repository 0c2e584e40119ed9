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

xdotool="$(command -v xdotool)" || die "xdotool is not installed"
x11_prefix_copy "$base" "$copy" .kelpa-resident-x11

start_private_xvfb "$copy"
# The test asks for each key press with a file in this folder; the press done, the file goes.
requests="$(mktemp -d)"
cleanup_requests() { rm -rf "$requests"; stop_private_xvfb; }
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
