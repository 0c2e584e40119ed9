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
