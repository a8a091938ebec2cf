# Sourced: what a release of this tree says about itself. The version is the project version of
# CMakeLists.txt as the i686 build configured it; the commit is git's, with "-dirty" when tracked
# files differ from it (the rule of cmake/write_build_commit.cmake, which the DLL carries).
qv_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
qv_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$qv_tree/build/i686/CMakeCache.txt" 2>/dev/null)
[ -n "$qv_version" ] || { echo "no project version in build/i686/CMakeCache.txt" >&2; exit 1; }
qv_file_version=$qv_version
while [ "$(tr -cd . <<<"$qv_file_version" | wc -c)" -lt 3 ]; do qv_file_version="$qv_file_version.0"; done
qv_commit=unknown
if qv_commit=$(git -C "$qv_tree" rev-parse HEAD 2>/dev/null); then
  qv_changes=$(git -C "$qv_tree" --no-optional-locks status --porcelain --untracked-files=no 2>/dev/null) ||
    qv_changes=unknown
  [ -z "$qv_changes" ] || qv_commit="$qv_commit-dirty"
else
  qv_commit=unknown
fi
