#!/bin/bash
# Builds and runs the benchmarks under Wine (same set-up as the tests); each prints
# "name: value" lines. Ratios compare our code with a bare baseline measured in the same run.
source "$(dirname "$0")/scripts/common.sh"

ensure_packages
build_all

start_test_wine

status=0
for exe in "$KELPA_BUILD"/bench/*_bench.exe; do
  [ -e "$exe" ] || continue
  echo "== $(basename "$exe" .exe)"
  "$KELPA_ROOT/scripts/wine-emu.sh" "$exe" || status=1
done
exit $status
