#!/bin/bash
# Runs one Windows program of the build under Wine, quietly, in the prefix named by
# WINEPREFIX (CTest sets it to the build's own prefix). KELPA_TIME_LIMIT (seconds, set by
# CTest a little below the test's own limit) ends a program that hangs, so that what it
# printed until then is still shown and the test fails by its own result.
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the build}"
export WINEPREFIX
source "$(dirname "$0")/wine-env.sh"

# Wine's helper processes (explorer, services) outlive the program and inherit its output;
# were that CTest's pipe, CTest would wait for them. The output goes through a file instead.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
limit="${KELPA_TIME_LIMIT:-0}"
if [ "$limit" -gt 0 ] 2>/dev/null; then
  # The wine loader's process is the Windows program itself, so ending it ends the program.
  timeout --kill-after=5 "$limit" wine "$@" >"$out" 2>&1 </dev/null
  rc=$?
else
  wine "$@" >"$out" 2>&1 </dev/null
  rc=$?
fi
# "wine32 is missing" is Wine's note about 32-bit programs; these are 64-bit.
grep -v -E 'wine32 is missing|multiarch needs to be enabled|dpkg --add-architecture|apt-get install wine32' "$out"
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  echo "wine-emu: $(basename "$1") did not end within ${limit} s and was stopped" >&2
fi
exit $rc
