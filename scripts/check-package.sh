#!/usr/bin/env bash
# Checks a release folder written by scripts/package.sh (default dist/) against this tree:
# its files and their sums; the DLL as scripts/check-dll.sh checks it; stripped, with a debug
# file that belongs to it; its version resource read back under wine64 as Windows reads it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "${1:-$root/dist}" && pwd)
dll="$dist/qvmodule.dll"
debug="$dist/qvmodule.dll.debug"
objdump=i686-w64-mingw32-objdump
fails=0
fail() { echo "FAIL $*" >&2; fails=$((fails + 1)); }
ok() { echo "ok   $*"; }
source "$root/scripts/release-facts.sh"

# --- files and sums --------------------------------------------------------------------------
files=$(cd "$dist" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
[ "$files" = "README.txt SHA256SUMS qvmodule.dll qvmodule.dll.debug " ] || { echo "FAIL $dist holds: $files" >&2; exit 1; }
summed=$(awk '{sub(/^\*/, "", $2); print $2}' "$dist/SHA256SUMS" | sort | tr '\n' ' ')
[ "$summed" = "README.txt qvmodule.dll qvmodule.dll.debug " ] || fail "SHA256SUMS covers: $summed"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
grep -qF "qvmodule $qv_version (file version $qv_file_version)" "$dist/README.txt" &&
  grep -qF "git commit $qv_commit" "$dist/README.txt" || fail "README.txt does not name version $qv_version and commit $qv_commit"

# --- the DLL ----------------------------------------------------------------------------------
"$root/scripts/check-dll.sh" "$dll" "$debug" || fails=$((fails + 1))

dump=$("$objdump" -p "$dll")
headers=$("$objdump" -h "$dll")
grep -q "symbols stripped" <<<"$dump" && ! grep -qE ' \.debug_' <<<"$headers" ||
  fail "qvmodule.dll is not stripped (symbols or .debug_ sections left)"

# --- its debug file ---------------------------------------------------------------------------
# .gnu_debuglink: the file's name, zero padding to four bytes, and the CRC-32 of the file.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
link=""
if i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$scratch/link" "$dll" "$scratch/copy" 2>/dev/null; then
  link=$(od -An -tx1 "$scratch/link" | tr -d ' \n')
fi
name_hex=$(printf 'qvmodule.dll.debug' | od -An -tx1 | tr -d ' \n')
# gzip's trailer holds the same CRC-32, little-endian, as the link does.
crc_hex=$(gzip -1 -c "$debug" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')
[ "$link" = "${name_hex}0000${crc_hex}" ] ||
  fail "the .gnu_debuglink does not name qvmodule.dll.debug with its CRC-32 ($crc_hex): $link"

build_id() { "$objdump" -p "$1" | sed -n 's/.*(format RSDS signature \([0-9a-f]*\) age \([0-9]*\).*/\1 \2/p'; }
dll_id=$(build_id "$dll")
[ -n "$dll_id" ] && [ "$dll_id" = "$(build_id "$debug")" ] ||
  fail "the build ids differ: qvmodule.dll '$dll_id', qvmodule.dll.debug '$(build_id "$debug")'"
"$objdump" -h "$debug" | grep -qE ' \.debug_info ' || fail "qvmodule.dll.debug holds no DWARF (.debug_info)"

# The debug file's symbol for each export sits where the DLL's export table points.
export_rva() {
  awk -v name="$1" '
    /^Export Address Table -- /{eat=1; next}
    eat && /Export RVA/{line=$0; sub(/^[ \t]*\[ */, "", line); rva[line + 0] = $(NF - 2); next}
    /\[Ordinal\/Name Pointer\] Table/{names=1; next}
    names && /^[ \t]*\[/{line=$0; sub(/^[ \t]*\[ */, "", line); if ($NF == name) print rva[line + 0]; next}
    {eat=0; names=0}' <<<"$dump"
}
base=$(awk '/^ImageBase/{print $2}' <<<"$dump")
symbols=$(i686-w64-mingw32-nm "$debug")
for export in QvCreateObject QvDestroyObject; do
  rva=$(export_rva "$export")
  symbol=$(awk -v name="_$export" '$3 == name {print $1}' <<<"$symbols")
  [ -n "$rva" ] && [ -n "$symbol" ] && [ "$((16#$base + 16#$rva))" = "$((16#$symbol))" ] ||
    fail "qvmodule.dll.debug puts $export at '$symbol', the DLL exports it at base $base + '$rva'"
done
[ "$fails" = 0 ] && ok "qvmodule.dll is stripped; qvmodule.dll.debug matches it (debug link CRC-32 $crc_hex, build id ${dll_id% *}, export addresses)"

# --- the version resource, read by Windows' own calls ----------------------------------------
"$root/scripts/build.sh" x86_64 version_check >/dev/null
source "$root/scripts/wine-env.sh"
trap 'qv_wine_stop; rm -rf "$scratch"' EXIT
qv_wine_start
windows_path="Z:${dll//\//\\}"
if (cd "$root/build/x86_64/bin" && /usr/lib/wine/wine64 version_check.exe "$windows_path" "$qv_file_version" \
      "OriginalFilename=qvmodule.dll" "InternalName=qvmodule" "FileVersion=$qv_file_version" \
      "ProductVersion=$qv_version" "Comments=git commit $qv_commit") </dev/null; then
  ok "version resource read through GetFileVersionInfoW/VerQueryValueW under wine64"
else
  fail "the version resource of qvmodule.dll does not say what this release is"
fi

[ "$fails" = 0 ] || { echo "check-package: $fails checks failed for $dist" >&2; exit 1; }
echo "check-package: $dist passed"
