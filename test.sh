#!/bin/bash
# Installs what is missing, builds Kelpa.exe and its tests, and runs every test through CTest
# under Wine (null display driver) in the build's private prefix. Exits non-zero on failure.
source "$(dirname "$0")/scripts/common.sh"

ensure_packages
build_all

start_test_wine

ctest --test-dir "$KELPA_BUILD" --output-on-failure --parallel "$(nproc)" "$@"
