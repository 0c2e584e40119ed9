#!/bin/bash
# Kelpa menu at 96 and at 144 dots per inch, on a private virtual X display (the pictures are
# read from the screen): measures it in a copy of the tests' prefix at each resolution, then
# compares the two. The copy has a Wine server of its own, so the other tests never see the
# changed resolution or driver.
#   dpi-e2e.sh <build folder>
set -euo pipefail
build="$(realpath "${1:?usage: dpi-e2e.sh <build folder>}")"
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"
base="$build/wineprefix-test"
copy="$build/wineprefix-dpi"
probe="$build/tests/e2e/e2e_dpi_tests.exe"
emu="$root/scripts/wine-emu.sh"
source "$root/scripts/wine-env.sh"
: "${KELPA_EXE:=$(wine_path "$build/Kelpa.exe")}"
export KELPA_EXE

x11_prefix_copy "$base" "$copy" .kelpa-dpi-x11

start_private_xvfb "$copy"

# Wine 8 takes the resolution from HKCU\Control Panel\Desktop LogPixels, before the machine's
# Hardware Profiles\Current\Software\Fonts LogPixels; each program reads it when it starts.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 \
    || die "LogPixels could not be set in $copy"
}
for dpi in 96 144; do
  out="$build/dpi-$dpi.txt"
  rm -f "$out"
  set_dpi "$dpi"
  KELPA_DPI_OUT="$(wine_path "$out")" KELPA_DPI_EXPECT="$dpi" "$emu" "$probe" --gtest_filter=Scale.Measure
  [ -s "$out" ] || die "the measurement at $dpi dpi wrote nothing"
  echo "at $dpi dpi: $(tr '\n' ' ' <"$out")"
done
KELPA_DPI_96="$(wine_path "$build/dpi-96.txt")" KELPA_DPI_144="$(wine_path "$build/dpi-144.txt")" \
  "$emu" "$probe" --gtest_filter=Scale.ScalesByOneAndAHalf

# A placement saved at 96 reopens at the same size on screen at 144, and back.
for step in 96:save 144:reopen 96:back; do
  dpi="${step%%:*}"
  set_dpi "$dpi"
  KELPA_PLACEMENT_STEP="${step#*:}" KELPA_DPI_EXPECT="$dpi" "$emu" "$probe" \
    --gtest_filter=Scale.APlacementKeepsItsSizeOnScreenAcrossScales
done
