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

x11_prefix_copy "$base" "$copy" .kelpa-look-x11

start_private_xvfb "$copy"

KELPA_LOOK_E2E=1 "$emu" "$probe"
