#!/bin/bash
# Runs one Windows program of the build under Wine, quietly, in the prefix named by
# WINEPREFIX (CTest sets it to the build's own prefix).
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the build}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Loopback servers of the tests must not go through a proxy.
export no_proxy="${no_proxy:-127.0.0.1,localhost}"
# "wine32 is missing" is Wine's note about 32-bit programs; these are 64-bit.
exec wine "$@" 2> >(grep -v -E 'wine32 is missing|multiarch needs|dpkg --add-architecture|apt-get install wine32' >&2)
