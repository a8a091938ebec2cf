#!/usr/bin/env bash
# Builds the i686 release and writes dist/: the stripped qvmodule.dll, its debug file, SHA256SUMS
# and README.txt; then checks what it wrote (scripts/check-package.sh). Non-zero on any miss.
# The release is the DLL of build/i686, the one the 32-bit tests run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist="$root/dist"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" i686 qvmodule >/dev/null
cache="$root/build/i686/CMakeCache.txt"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
# Optimised code with its debug information, which goes to the debug file.
[ "$build_type" = RelWithDebInfo ] ||
  { echo "package: build/i686 is a $build_type build; a release is built as RelWithDebInfo" >&2; exit 1; }

source "$root/scripts/release-facts.sh"
built="$root/build/i686/bin/qvmodule.dll"
objcopy=i686-w64-mingw32-objcopy
rm -rf "$dist"
mkdir -p "$dist"
"$objcopy" --only-keep-debug "$built" "$dist/qvmodule.dll.debug"
"$objcopy" --strip-all --add-gnu-debuglink="$dist/qvmodule.dll.debug" "$built" "$dist/qvmodule.dll"
sed -e "s/@VERSION@/$qv_version/g" -e "s/@FILE_VERSION@/$qv_file_version/g" -e "s/@COMMIT@/$qv_commit/g" \
  "$root/release/dist_readme.txt" >"$dist/README.txt"
(cd "$dist" && sha256sum qvmodule.dll qvmodule.dll.debug README.txt >SHA256SUMS)
echo "package: wrote $dist (qvmodule $qv_version, git commit $qv_commit)"

"$root/scripts/check-package.sh" "$dist"
