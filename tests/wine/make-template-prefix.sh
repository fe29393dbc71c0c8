#!/usr/bin/env bash
# Makes the template Wine prefix that every test process clones: booted once, with
# Wine's fonts, the font families the program names mapped to installed fonts
# (DirectWrite has no fallback under Wine) and unmanaged X11 windows (a managed
# window costs about a second per hide without a window manager).
# Usage: make-template-prefix.sh DIR   (DISPLAY must be set; DIR/.ready marks success)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
dir=$1
[ -n "${DISPLAY:-}" ] || { echo "make-template-prefix: DISPLAY is not set" >&2; exit 1; }

work="$dir.tmp.$$"
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work"
export HOME="$work/home"
mkdir -p "$HOME"

"$Z9_WINE" wineboot.exe -i >/dev/null 2>&1
"$Z9_WINESERVER" -w

cp /usr/share/wine/fonts/*.ttf "$work/drive_c/windows/Fonts/"
reg="$work/z9-setup.reg"
cat > "$reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Segoe UI"="DejaVu Sans"
"Segoe UI Variable"="DejaVu Sans"
"Segoe UI Semibold"="DejaVu Sans"
"Segoe MDL2 Assets"="DejaVu Sans"
"Segoe Fluent Icons"="DejaVu Sans"
"Consolas"="DejaVu Sans Mono"
"Arial"="Liberation Sans"
REG
"$Z9_WINE" reg.exe import "$(WINEPREFIX=$work "$Z9_WINE" winepath.exe -w "$reg" 2>/dev/null)" >/dev/null 2>&1
"$Z9_WINESERVER" -w
rm -f "$reg"

# The user folders are links to $HOME; each clone gets real folders of its own instead.
find "$work/drive_c/users" -mindepth 2 -maxdepth 2 -type l -delete

rm -rf "$dir"
mv "$work" "$dir"
touch "$dir/.ready"
