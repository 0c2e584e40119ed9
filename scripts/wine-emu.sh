#!/bin/bash
# Runs one Windows program of the build under Wine, quietly, in the prefix named by
# WINEPREFIX (CTest sets it to the build's own prefix).
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the build}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# Loopback servers of the tests must not go through a proxy.
export no_proxy="${no_proxy:-127.0.0.1,localhost}"

# Wine's helper processes (explorer, services) outlive the program and inherit its output;
# were that CTest's pipe, CTest would wait for them. The output goes through a file instead.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
# "wine32 is missing" is Wine's note about 32-bit programs; these are 64-bit.
grep -v -E 'wine32 is missing|multiarch needs to be enabled|dpkg --add-architecture|apt-get install wine32' "$out"
exit $rc
