#!/usr/bin/env bash
# Shows that scripts/check-package.sh refuses a release with a miss: runs it on copies of dist/
# with one fault each and fails unless every run fails, naming that fault.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist="$root/dist"
work=$(mktemp -d)
source "$root/scripts/wine-env.sh"
trap 'qv_wine_stop; rm -rf "$work"' EXIT
# One wineserver for every run of the version check.
qv_wine_start

resum() { (cd "$1" && sha256sum qvmodule.dll qvmodule.dll.debug README.txt >SHA256SUMS); }

# Clears one flag of the PE header's DllCharacteristics (16 bits at offset 70 of the optional
# header, which follows the 4-byte signature and the 20-byte file header).
clear_dll_flag() {
  local file=$1 mask=$2 lfanew at value
  lfanew=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
  at=$((lfanew + 4 + 20 + 70))
  value=$(od -An -tu2 -j"$at" -N2 "$file" | tr -d ' ')
  value=$((value & ~mask))
  printf "$(printf '\\x%02x\\x%02x' $((value & 0xff)) $((value >> 8)))" |
    dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}

flip_byte() {
  local file=$1 at=$2 value
  value=$(od -An -tu1 -j"$at" -N1 "$file" | tr -d ' ')
  printf "$(printf '\\x%02x' $((value ^ 0xff)))" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}

fault_readme_edited() { echo "edited" >>"$1/README.txt"; }
fault_stray_file() { touch "$1/notes.txt"; }
fault_not_stripped() { cp "$root/build/i686/bin/qvmodule.dll" "$1/qvmodule.dll"; resum "$1"; }
fault_debug_file_altered() { flip_byte "$1/qvmodule.dll.debug" 4096; resum "$1"; }
# Another build's debug file differs in its build id: the GUID of the CodeView record, which
# follows the 28-byte debug directory entry and the "RSDS" tag in the .buildid section.
fault_debug_file_of_another_build() {
  local section
  section=$(i686-w64-mingw32-objdump -h "$1/qvmodule.dll.debug" | awk '$2 == ".buildid" {print $6}')
  flip_byte "$1/qvmodule.dll.debug" $((16#$section + 28 + 4))
  resum "$1"
}
fault_no_dep() { clear_dll_flag "$1/qvmodule.dll" 0x100; resum "$1"; }
fault_no_aslr() { clear_dll_flag "$1/qvmodule.dll" 0x40; resum "$1"; }
fault_no_version_resource() {
  i686-w64-mingw32-objcopy --remove-section .rsrc "$1/qvmodule.dll" "$1/stripped.tmp"
  mv "$1/stripped.tmp" "$1/qvmodule.dll"; resum "$1"
}

# fault | what check-package.sh must say
cases=(
  "readme_edited|SHA256SUMS does not match the files"
  "stray_file|holds: README.txt SHA256SUMS notes.txt"
  "not_stripped|qvmodule.dll is not stripped"
  "debug_file_altered|does not name qvmodule.dll.debug with its CRC-32"
  "debug_file_of_another_build|the build ids differ"
  "no_dep|DllCharacteristics lack NX_COMPAT"
  "no_aslr|DllCharacteristics lack DYNAMIC_BASE"
  "no_version_resource|no version resource readable"
)

missed=0
for entry in "${cases[@]}"; do
  fault=${entry%%|*}
  expected=${entry#*|}
  copy="$work/$fault"
  cp -r "$dist" "$copy"
  "fault_$fault" "$copy"
  if "$root/scripts/check-package.sh" "$copy" >"$work/$fault.log" 2>&1; then
    echo "FAIL check-package passed a release with the fault '$fault'" >&2
    missed=$((missed + 1))
  elif ! grep -qF "$expected" "$work/$fault.log"; then
    echo "FAIL check-package refused the fault '$fault' without saying \"$expected\":" >&2
    sed 's/^/    /' "$work/$fault.log" >&2
    missed=$((missed + 1))
  fi
done
[ "$missed" = 0 ] || exit 1
echo "ok   check-package refuses each of ${#cases[@]} faulty releases, naming the fault"
