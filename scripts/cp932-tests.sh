#!/bin/bash
# Runs the settings file conversion tests on a Japanese system: a copy of the tests' prefix
# whose Wine server runs with a Japanese locale, so that the ANSI code page is 932. The
# tests themselves check the code page first and fail when it is not 932. The copy has a
# Wine server of its own, so the other tests never see the changed locale.
#   cp932-tests.sh <build folder> <test program> <gtest filter>
set -euo pipefail
build="$(realpath "${1:?usage: cp932-tests.sh <build folder> <test program> <filter>}")"
program="${2:?test program}"
filter="${3:?gtest filter}"
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"
base="$build/wineprefix-test"
copy="$build/wineprefix-cp932"
emu="$root/scripts/wine-emu.sh"
source "$root/scripts/wine-env.sh"

[ -f "$base/system.reg" ] || die "the tests' prefix $base is not prepared"

stamp="$copy/.kelpa-cp932"
# The base's stamp names the version of the script that prepared it.
base_stamp="$(ls -t "$base"/.kelpa-prefix-null* 2>/dev/null | head -1 || true)"
if [ ! -f "$stamp" ] || [ -z "$base_stamp" ] || [ "$base_stamp" -nt "$stamp" ]; then
  WINEPREFIX="$copy" wineserver -k 2>/dev/null || true
  rm -rf "$copy"
  # Never hard links: Wine rewrites its registry files in place. The other tests run in the
  # base meanwhile and come and go in its temporary folders, so those are left out and a file
  # that vanishes while it is read is no failure (tar's status 1); anything worse is (status 2).
  mkdir -p "$copy"
  status=0
  tar -C "$base" --exclude='./drive_c/users/*/Temp/*' --ignore-failed-read -cf - . \
    | tar -C "$copy" -xf - || status=$?
  [ "$status" -le 1 ] || die "could not copy the tests' prefix to $copy"
  touch "$stamp"
fi

export WINEPREFIX="$copy" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 KELPA_EXPECT_ACP=932
# A server left from a run in another locale would keep that locale's code page.
wineserver -k 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
"$emu" "$program" --gtest_filter="$filter"
