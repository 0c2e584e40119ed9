#!/bin/bash
# Builds Kelpa menu in release mode and writes the packages to dist/:
#   ./release.sh [build number]      (default: $KELPA_BUILD_NUMBER, else 1)
# Kelpa-<version>-win64.zip, Kelpa-<version>-win64-setup.exe and SHA256SUMS, where <version> is
# the version in CMakeLists.txt followed by the build number (1.0.0.<build>).
source "$(dirname "$0")/scripts/common.sh"

build_number="${1:-${KELPA_BUILD_NUMBER:-1}}"
[[ "$build_number" =~ ^[0-9]+$ ]] && [ "$build_number" -le 65535 ] \
  || die "the build number must be a whole number from 0 to 65535, not '$build_number'"

ensure_packages "${KELPA_BUILD_PACKAGES[@]}"

release_build="$KELPA_ROOT/build-release"
dist="$KELPA_ROOT/dist"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Configured every time: the build number may differ from the last run's.
cmake -S "$KELPA_ROOT" -B "$release_build" "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$KELPA_ROOT/cmake/mingw-w64-x86_64-posix.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKELPA_TESTS=OFF \
  -DKELPA_BUILD_NUMBER="$build_number" -DKELPA_DIST_DIR="$dist" >/dev/null \
  || die "CMake could not configure the release build in $release_build"
cmake --build "$release_build" --target packages -j"$(nproc)" || die "the release build failed"

echo "Release packages in $dist:"
(cd "$dist" && ls -l Kelpa-*-win64.zip Kelpa-*-win64-setup.exe SHA256SUMS && cat SHA256SUMS)
