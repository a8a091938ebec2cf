#!/usr/bin/env bash
# Configures and builds one architecture: scripts/build.sh x86_64|i686 [TARGET...]
# (every target when none is named).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$1
shift
dir="$root/build/$arch"
extra=()
[ "$arch" = x86_64 ] && extra+=("-DCMAKE_CROSSCOMPILING_EMULATOR=$root/scripts/wine-run.sh")
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" "${extra[@]}" >/dev/null
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$dir" "${targets[@]}" -- -k 0
