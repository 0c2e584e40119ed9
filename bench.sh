#!/bin/bash
# Builds and runs the benchmarks under Wine (same set-up as the tests); each prints
# "name: value" lines. Ratios compare our code with a bare baseline measured in the same run.
source "$(dirname "$0")/scripts/common.sh"

ensure_packages
build_all

prefix="$KELPA_BUILD/wineprefix-test"
"$KELPA_ROOT/scripts/prepare-prefix.sh" "$prefix" null
export WINEPREFIX="$prefix" WINEDEBUG=-all
wineserver -p
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

status=0
for exe in "$KELPA_BUILD"/bench/*_bench.exe; do
  [ -e "$exe" ] || continue
  echo "== $(basename "$exe" .exe)"
  "$KELPA_ROOT/scripts/wine-emu.sh" "$exe" || status=1
done
exit $status
