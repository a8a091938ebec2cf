#!/usr/bin/env bash
# Checks a built module DLL the way a reviewer of a shipped DLL would:
#   scripts/check-dll.sh DLL [SYMBOLS]
# exactly the two plain exports; system DLLs imported only; ASLR (DYNAMIC_BASE with relocations;
# for x86_64 also HIGH_ENTROPY_VA and a base above 4 GB) and DEP (NX_COMPAT); no section both
# writable and executable; in the 32-bit build NO_SEH, with no code that installs an SEH handler;
# the stack protector linked in. SYMBOLS is the file holding the symbols (default: the DLL; the
# debug file for a stripped one).
set -euo pipefail
dll=$1
symbols=${2:-$1}
fails=0
fail() { echo "FAIL $dll: $*" >&2; fails=$((fails + 1)); }

case "$(od -An -tx1 -j0 -N2 "$dll" 2>/dev/null | tr -d ' ')" in
  4d5a) ;;
  *) echo "FAIL $dll is not a Windows image" >&2; exit 1 ;;
esac
# The x86_64 binutils read both PE32 and PE32+.
objdump=x86_64-w64-mingw32-objdump
dump=$("$objdump" -p "$dll")
case "$(awk '/^Magic/{print $2}' <<<"$dump")" in
  010b) arch=i686 ;;
  020b) arch=x86_64 ;;
  *) echo "FAIL $dll: neither PE32 nor PE32+" >&2; exit 1 ;;
esac

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^[ \t]*\[/{print $NF;next} f{f=0}' <<<"$dump" | sort | tr '\n' ' ')
[ "$exports" = "QvCreateObject QvDestroyObject " ] || fail "exports: $exports"

allowed='^(kernel32|user32|advapi32|ole32|oleaut32|shlwapi|winmm|msvcrt|ntdll|api-ms-win-.*)\.dll$'
bad=""
for imp in $(awk '/DLL Name:/{print tolower($3)}' <<<"$dump"); do
  [[ "$imp" =~ $allowed ]] || bad="$bad $imp"
done
[ -z "$bad" ] || fail "imports non-system DLLs:$bad"

flags=$(awk '/^DllCharacteristics/{f=1;next} f&&/^\t\t/{print $1;next} f{exit}' <<<"$dump" | tr '\n' ' ')
case $arch in
  i686) wanted="DYNAMIC_BASE NX_COMPAT NO_SEH" ;;
  x86_64) wanted="DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA" ;;
esac
for flag in $wanted; do
  [[ " $flags" == *" $flag "* ]] || fail "DllCharacteristics lack $flag (have: $flags)"
done

if [ "$arch" = x86_64 ]; then
  # A preferred base above 4 GB keeps pointer truncation bugs from going unnoticed.
  image_base=$(awk '/^ImageBase/{print $2}' <<<"$dump")
  [ "$((16#$image_base))" -gt $((0xffffffff)) ] || fail "ImageBase $image_base is below 4 GB"
fi

relocs=$(awk '/Base Relocation Directory/{print $4; exit}' <<<"$dump")
[ -n "$relocs" ] && [ "$((16#$relocs))" -gt 0 ] || fail "no base relocations: the loader could not move it"

# objdump -h prints each section's flags on the line after its name.
writable_code=$("$objdump" -h "$dll" | awk '/^ *[0-9]+ /{name=$2; next} /CODE/ && !/READONLY/{print name}' | tr '\n' ' ')
[ -z "$writable_code" ] || fail "sections both writable and executable: $writable_code"

if [ "$arch" = i686 ]; then
  # NO_SEH is true only while no code links a frame into the SEH chain at fs:0.
  installs=$("$objdump" -d --section=.text "$dll" | grep -cE ',%fs:0x0$' || true)
  [ "$installs" = 0 ] || fail "$installs instructions write the SEH chain head (%fs:0), yet NO_SEH is set"
fi

names=$("$arch-w64-mingw32-nm" "$symbols" 2>/dev/null || true)
grep -qE ' _{0,2}__stack_chk_fail$' <<<"$names" ||
  fail "no stack protector in $(basename "$symbols") (__stack_chk_fail not linked)"

[ "$fails" = 0 ] || exit 1
echo "ok   $dll: exports QvCreateObject QvDestroyObject, system imports only, ${wanted// /, }, relocations, W^X, stack protector"
