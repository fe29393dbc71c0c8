#!/usr/bin/env bash
# Checks that a built deliverable is a PE32+ x86-64 binary of the expected kind whose
# imports are Windows system DLLs and libVLC only (the GCC runtime is linked in).
# Usage: check-imports.sh OBJDUMP gui|dll FILE...
set -uo pipefail
objdump=$1 kind=$2; shift 2
system='kernel32|user32|gdi32|gdiplus|shell32|shlwapi|ole32|oleaut32|advapi32|comctl32|comdlg32|msvcrt|ntdll|uxtheme|dwmapi|d3d11|dxgi|d2d1|dwrite|dcomp|d3dcompiler_47|windowscodecs|bcrypt|crypt32|version|winmm|shcore|propsys|combase|runtimeobject|mfplat|avrt|setupapi|imm32|psapi|ws2_32|api-ms-win-[a-z0-9-]+'
# The program links libVLC's public library only; a plug-in links only the core.
if [ "$kind" = gui ]; then vlc=libvlc; else vlc=libvlccore; fi
allowed="^($system|$vlc)\.dll\$"
failed=0
for file in "$@"; do
  dump=$("$objdump" -p "$file") || { echo "FAIL $file: objdump could not read it"; failed=1; continue; }
  grep -q 'file format pei-x86-64' <<<"$dump" || { echo "FAIL $file: not a PE32+ x86-64 image"; failed=1; }
  subsystem=$(awk '/^Subsystem/ {print $2}' <<<"$dump")
  if [ "$kind" = gui ] && [ "$subsystem" != 00000002 ]; then
    echo "FAIL $file: subsystem $subsystem, expected 2 (Windows GUI)"; failed=1
  fi
  dlls=$(awk '/DLL Name:/ {print $3}' <<<"$dump")
  [ -n "$dlls" ] || { echo "FAIL $file: no import table found"; failed=1; }
  for dll in $dlls; do
    if ! grep -Eiq "$allowed" <<<"$dll"; then
      echo "FAIL $file imports $dll, which is not a Windows system DLL"; failed=1
    fi
  done
  [ $failed = 0 ] && echo "ok $file imports: $(echo $dlls | tr '\n' ' ')"
done
exit $failed
