#!/usr/bin/env bash
# Checks the link between libVLC consumers and libvlc.dll on the Linux side:
# every function of the .def the import library is made from is exported by the
# stand-in libvlc.dll, and every consumer given imports libvlc.dll.
# Usage: check-libvlc-link.sh OBJDUMP DEF LIBVLC_DLL CONSUMER...
set -uo pipefail
objdump=$1 def=$2 dll=$3; shift 3
failed=0
exports=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF == 0 {on=0} on {print $NF}')
[ -n "$exports" ] || { echo "FAIL $dll: no export table"; exit 1; }
missing=0
for name in $(awk 'f && NF {print $1} /^EXPORTS/ {f=1}' "$def"); do
  grep -qx "$name" <<<"$exports" || { echo "FAIL $dll does not export $name"; missing=1; }
done
[ $missing = 0 ] && echo "ok $dll exports every function of $(basename "$def")"
failed=$missing
for consumer in "$@"; do
  if "$objdump" -p "$consumer" | awk '/DLL Name:/ {print $3}' | grep -qix 'libvlc.dll'; then
    echo "ok $consumer imports libvlc.dll"
  else
    echo "FAIL $consumer does not import libvlc.dll"; failed=1
  fi
done
exit $failed
