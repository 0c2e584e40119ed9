#!/bin/bash
# The release packages tried as a Windows user would, in a fresh Wine prefix of their own:
#   run_release_tests.sh <source root> <build dir> <release_tests.exe> <zip> <setup.exe> <SHA256SUMS>
# The prefix is copied from a template prepared once, so every run starts from a clean state and
# the shared test prefix stays untouched. The copy is removed after a passing run.
set -euo pipefail
root="$1" build="$2" tests="$3" zip="$4" setup="$5" sums="$6"

for f in "$tests" "$zip" "$setup" "$sums"; do
  [ -f "$f" ] || { echo "missing: $f (build the 'packages' target)" >&2; exit 1; }
done

(cd "$(dirname "$sums")" && sha256sum --check --strict --quiet "$(basename "$sums")") \
  || { echo "SHA256SUMS does not match the packages" >&2; exit 1; }

template="$build/wineprefix-release-template"
prefix="$build/wineprefix-release"
unpacked="$build/release-unpacked"
"$root/scripts/prepare-prefix.sh" "$template" null
rm -rf "$prefix" "$unpacked"
cp -a "$template" "$prefix"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")

wine_path() { local p="$1"; echo "Z:${p//\//\\}"; }
export WINEPREFIX="$prefix"
# The project's Wine settings; among them, winemenubuilder is off: it would copy the
# installer's Start-menu shortcut into the Unix desktop menus.
source "$root/scripts/wine-env.sh"
export KELPA_SETUP="$(wine_path "$setup")" KELPA_ZIP="$(wine_path "$zip")" KELPA_UNPACKED="$(wine_path "$unpacked")"

# One Wine start runs every case (the test program starts the packages' programs itself), so the
# server needs no persistence: one that outlived a killed run would never end.
trap 'wineserver -k 2>/dev/null || true' EXIT
"$root/scripts/wine-emu.sh" "$tests"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
trap - EXIT
rm -rf "$prefix" "$unpacked"
