#!/bin/bash
# Prepares a private 64-bit Wine prefix for Kelpa menu:
#   prepare-prefix.sh <prefix folder> <null|x11>
# null: Wine's null display driver (tests; no screen needed); x11: a real or virtual X display.
# Quiet (no Mono or Gecko prompts), a Japanese font for the Japanese texts, and the user's
# shell folders as real folders instead of links into the Unix home folder.
set -euo pipefail

prefix="$(realpath -m "${1:?usage: prepare-prefix.sh <prefix> <null|x11>}")"
driver="${2:-null}"
export WINEPREFIX="$prefix"
source "$(dirname "$0")/wine-env.sh"

die() {
  echo "error: the Wine prefix $prefix could not be prepared: $*" >&2
  echo "Remove it (rm -rf '$prefix') and run the script again; check that 'wine64' and 'fonts-vlgothic' are installed." >&2
  exit 1
}

command -v wine >/dev/null || die "wine is not installed"
# The stamp names this script's and the Wine settings' contents: a prefix prepared by an
# earlier version of either is prepared again.
here="$(cd "$(dirname "$0")" && pwd)"
version="$(cat "$here/prepare-prefix.sh" "$here/wine-env.sh" | sha256sum | cut -c1-16)"
stamp="$prefix/.kelpa-prefix-$driver-$version"

if [ ! -f "$stamp" ]; then
  # What an older version made is not trusted: start from nothing.
  if ls "$prefix"/.kelpa-prefix-* >/dev/null 2>&1; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
  fi
  mkdir -p "$prefix" || die "cannot create the folder"
  # wineboot without a display would try the X11 driver; it needs none to set up the prefix.
  DISPLAY= wineboot -i >/dev/null 2>&1 || die "wineboot failed"
  wineserver -w
  [ -f "$prefix/system.reg" ] && [ -d "$prefix/drive_c/windows/system32" ] || die "wineboot left no prefix"

  reg="$(mktemp)"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    printf '"ＭＳ Ｐゴシック"="VL PGothic"\r\n'
    printf '"ＭＳ ゴシック"="VL Gothic"\r\n'
    printf '"MS UI Gothic"="VL PGothic"\r\n'
    printf '"MS PGothic"="VL PGothic"\r\n'
    printf '"MS Gothic"="VL Gothic"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n'
    if [ "$driver" = null ]; then
      printf '"Graphics"="null"\r\n\r\n'
    else
      printf '"Graphics"="x11"\r\n\r\n'
      # Without a window manager a managed window waits for one; let Wine draw frames itself.
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n'
      printf '"Managed"="N"\r\n"Decorated"="N"\r\n\r\n'
    fi
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  DISPLAY= wine regedit /S "$(echo "Z:$reg" | sed 's|/|\\|g')" >/dev/null 2>&1 || { rm -f "$reg"; die "regedit failed"; }
  rm -f "$reg"
  wineserver -w
  grep -q 'VL PGothic' "$prefix/user.reg" || die "the font replacements did not reach the registry"
fi

# Wine links Desktop, Documents and the like to the Unix home folder: make them real folders,
# so the launcher never scans the home folder. Checked on every run: wine may link them again.
for user_dir in "$prefix"/drive_c/users/*; do
  [ -d "$user_dir" ] || continue
  for name in Desktop Documents Downloads Music Pictures Videos Templates "My Documents" "My Music" "My Pictures" "My Videos"; do
    if [ -L "$user_dir/$name" ]; then
      rm -f "$user_dir/$name"
      mkdir -p "$user_dir/$name"
    fi
  done
done

touch "$stamp"
