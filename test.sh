#!/bin/bash
# Installs what is missing, builds Kelpa.exe and its tests, and runs every test through CTest
# under Wine (null display driver) in the build's private prefix. Exits non-zero on failure.
source "$(dirname "$0")/scripts/common.sh"

ensure_packages
build_all

prefix="$KELPA_BUILD/wineprefix-test"
"$KELPA_ROOT/scripts/prepare-prefix.sh" "$prefix" null

# One wineserver for the whole run: a cold Wine start per test costs over a second.
export WINEPREFIX="$prefix" WINEDEBUG=-all
wineserver -p
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

ctest --test-dir "$KELPA_BUILD" --output-on-failure --parallel "$(nproc)" "$@"
