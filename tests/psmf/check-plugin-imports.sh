#!/usr/bin/env bash
# Checks the PSMF plug-in: a PE32+ DLL importing only system DLLs and libvlccore.dll,
# exporting the libVLC entry points, and importing from libvlccore.dll exactly the
# functions of libvlccore.def, which the stand-in test core exports too.
# Usage: check-plugin-imports.sh OBJDUMP CHECK_IMPORTS DEF PLUGIN STANDIN
set -uo pipefail
objdump=$1 check=$2 def=$3 plugin=$4 standin=$5
bash "$check" "$objdump" dll "$plugin" || exit 1

declared=$(awk '/^EXPORTS/ {on=1; next} on && NF {print $1}' "$def" | sort)
imported=$("$objdump" -p "$plugin" | awk '/DLL Name:/ {on = ($3 == "libvlccore.dll"); next}
  on && /^\t[0-9a-f]+\t/ {print $3} on && /^$/ {on=0}' | sort)
if [ "$declared" != "$imported" ]; then
  echo "FAIL $plugin imports from libvlccore.dll:"; diff <(echo "$declared") <(echo "$imported"); exit 1
fi
exports=$("$objdump" -p "$plugin" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {print $3} on && /^$/ {on=0}' | sort | tr '\n' ' ')
[ "$exports" = "vlc_entry vlc_entry_api_version vlc_entry_copyright vlc_entry_license " ] || {
  echo "FAIL $plugin exports: $exports"; exit 1; }
standin_exports=$("$objdump" -p "$standin" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {print $3} on && /^$/ {on=0}' | grep -v '^psmfhost_' | sort)
if [ "$declared" != "$standin_exports" ]; then
  echo "FAIL the stand-in libvlccore.dll exports other libVLC names:"; diff <(echo "$declared") <(echo "$standin_exports"); exit 1
fi
echo "ok $plugin imports from libvlccore.dll exactly: $(echo $imported)"
