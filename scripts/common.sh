# Shared by run.sh and test.sh: packages, build and the Wine prefix. Sourced, not run.
set -euo pipefail

KELPA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KELPA_BUILD="${KELPA_BUILD:-$KELPA_ROOT/build}"

die() {
  echo "error: $*" >&2
  exit 1
}

# Debian packages that a release build needs: compilers and the installer maker.
KELPA_BUILD_PACKAGES=(
  cmake make
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  nsis
)
# ... and what the tests and the demo run need besides.
KELPA_PACKAGES=(
  "${KELPA_BUILD_PACKAGES[@]}"
  googletest
  wine wine64
  fonts-vlgothic fonts-wine
  xvfb xauth imagemagick xdotool
)

# ensure_packages [package...]: installs those missing of the given ones (default: all above).
ensure_packages() {
  local missing=() p wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${KELPA_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    die "missing packages: ${missing[*]}
Run this script as root, or install them first:
  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}"
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q || die "apt-get update failed"
  apt-get install -y -q --no-install-recommends "${missing[@]}" || die "apt-get install failed for: ${missing[*]}"
}

build_all() {
  local launcher=()
  # A compiler cache, where one is installed, makes rebuilds in several checkouts cheap.
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  if [ ! -f "$KELPA_BUILD/CMakeCache.txt" ]; then
    cmake -S "$KELPA_ROOT" -B "$KELPA_BUILD" "${launcher[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$KELPA_ROOT/cmake/mingw-w64-x86_64-posix.cmake" \
      -DCMAKE_BUILD_TYPE=Release "$@" || die "CMake could not configure the build in $KELPA_BUILD"
  fi
  cmake --build "$KELPA_BUILD" -j"$(nproc)" || die "the build failed"
}

# A Wine path for a Unix path (Wine maps / to drive Z:).
wine_path() {
  local p="$1"
  echo "Z:${p//\//\\}"
}

# The tests' private prefix (null display driver) with one wineserver kept alive until the
# calling script exits: a cold Wine start per program costs over a second.
start_test_wine() {
  local prefix="$KELPA_BUILD/wineprefix-test"
  "$KELPA_ROOT/scripts/prepare-prefix.sh" "$prefix" null
  export WINEPREFIX="$prefix"
  source "$KELPA_ROOT/scripts/wine-env.sh"
  wineserver -p 2>/dev/null || true  # one may be running already for this prefix
  trap 'wineserver -k 2>/dev/null || true' EXIT
}

# x11_prefix_copy <base prefix> <copy> <stamp name>: a copy of the tests' prefix that draws on
# an X display, kept until the base is prepared again. A copy with a Wine server of its own
# keeps the changed driver away from the other tests.
x11_prefix_copy() {
  local base="$1" copy="$2" stamp="$2/$3" base_stamp reg
  [ -f "$base/system.reg" ] || die "the tests' prefix $base is not prepared"
  # The base's stamp names the version of the script that prepared it.
  base_stamp="$(ls -t "$base"/.kelpa-prefix-null* 2>/dev/null | head -1 || true)"
  if [ -f "$stamp" ] && [ -n "$base_stamp" ] && [ ! "$base_stamp" -nt "$stamp" ]; then
    return 0
  fi
  WINEPREFIX="$copy" wineserver -k 2>/dev/null || true
  rm -rf "$copy"
  cp -a "$base" "$copy"  # never cp -al: Wine rewrites its registry files in place
  reg="$(mktemp)"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="x11"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n"Decorated"="N"\r\n\r\n'
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  DISPLAY= WINEPREFIX="$copy" wine regedit /S "$(wine_path "$reg")" >/dev/null 2>&1 || { rm -f "$reg"; die "regedit failed in $copy"; }
  rm -f "$reg"
  WINEPREFIX="$copy" wineserver -w
  touch "$stamp"
}

# start_private_xvfb <prefix>: a virtual X display of this run's own, on a number the X server
# picks itself (so that runs of several checkouts never meet on one display); exports DISPLAY
# and WINEPREFIX. On exit stop_private_xvfb ends it and the prefix's Wine server (a caller that
# sets an exit trap of its own calls it from there).
start_private_xvfb() {
  command -v Xvfb >/dev/null || die "Xvfb is not installed"
  xvfb_prefix="$1"
  xvfb_fifo="$(mktemp -u)"
  mkfifo "$xvfb_fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xvfb_fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap stop_private_xvfb EXIT
  local n
  n="$(timeout 20 head -n 1 "$xvfb_fifo" || true)"
  [ -n "$n" ] || die "Xvfb did not start"
  export DISPLAY=":$n" WINEPREFIX="$xvfb_prefix"
  wineserver -k 2>/dev/null || true
}
stop_private_xvfb() {
  WINEPREFIX="${xvfb_prefix:-}" wineserver -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -f "${xvfb_fifo:-}"
}
