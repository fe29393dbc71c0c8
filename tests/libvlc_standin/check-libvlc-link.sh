#!/usr/bin/env bash
# Checks the link between libVLC consumers and libvlc.dll on the Linux side: the .def
# the import library is made from lists every function the headers declare, the
# stand-in libvlc.dll exports every one of them, and every consumer given imports
# libvlc.dll.
# Usage: check-libvlc-link.sh OBJDUMP INCLUDE_VLC_DIR DEF LIBVLC_DLL CONSUMER...
set -uo pipefail
objdump=$1 headers=$2 def=$3 dll=$4; shift 4
failed=0
declared=$(cat "$headers"/*.h | tr '\n' ' ' | grep -oE 'LIBVLC_API[^;{]*\(' | grep -oE 'libvlc_[a-z0-9_]+\s*\($' | tr -d ' (' | sort -u)
listed=$(awk 'f && NF {print $1} /^EXPORTS/ {f=1}' "$def" | sort -u)
if [ "$declared" != "$listed" ]; then
  echo "FAIL $(basename "$def") and the headers in $headers differ:"
  diff <(echo "$declared") <(echo "$listed") | grep '^[<>]'
  failed=1
fi
exports=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF == 0 {on=0} on {print $NF}')
[ -n "$exports" ] || { echo "FAIL $dll: no export table"; exit 1; }
missing=0
for name in $(awk 'f && NF {print $1} /^EXPORTS/ {f=1}' "$def"); do
  grep -qx "$name" <<<"$exports" || { echo "FAIL $dll does not export $name"; missing=1; }
done
[ $missing = 0 ] && echo "ok $dll exports every function of $(basename "$def")"
[ $missing = 0 ] || failed=1
for consumer in "$@"; do
  if "$objdump" -p "$consumer" | awk '/DLL Name:/ {print $3}' | grep -qix 'libvlc.dll'; then
    echo "ok $consumer imports libvlc.dll"
  else
    echo "FAIL $consumer does not import libvlc.dll"; failed=1
  fi
done
exit $failed
