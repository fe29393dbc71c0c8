#!/usr/bin/env bash
# Checks that every folder of src/ includes only the folders below it (and its own): a
# component over the video never reaches into the main window, and a lower folder never
# reaches up. Prints "file:line: <folder> may not include <header>" for each breach.
# Usage: scripts/check-includes.sh
set -uo pipefail
cd "$(dirname "$0")/../src" || exit 1

# The folders each folder may include besides its own; mainwindow includes every folder.
declare -A allowed=(
  [common]=""
  [persistence]="common"
  [diagnostics]="common"
  [video]="common persistence diagnostics"
  [engine]="common persistence diagnostics video"
  [chrome]="common persistence diagnostics engine video"
  [settings]="common persistence diagnostics engine video chrome"
  [subtitles]="common persistence diagnostics engine video"
  [gallery]="common persistence diagnostics engine video chrome"
  [mainwindow]="*"
)

status=0
while IFS= read -r -d '' file; do
  folder=${file%%/*}
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "$file:1: $folder is not a known folder (add it to scripts/check-includes.sh)"
    status=1
    continue
  fi
  [ "${allowed[$folder]}" = "*" ] && continue
  while IFS=: read -r line header; do
    # A header without a folder is the folder's own or a generated one.
    [[ $header == */* ]] || continue
    target=${header%%/*}
    [ "$target" = "$folder" ] && continue
    [[ " ${allowed[$folder]} " == *" $target "* ]] && continue
    # The settings painters share the gallery's interface colours, a pure header of its own.
    [ "$folder" = settings ] && [ "$header" = gallery/InterfaceColors.h ] && continue
    # The settings painter draws the gallery's navigator panel from its render feed records.
    [ "$folder" = settings ] && [[ $header == gallery/GalleryRenderFeed.h || $header == gallery/GalleryGeometry.h ]] && continue
    # The gallery's compositor draws its navigator panel with the settings' chrome painter.
    [ "$file" = gallery/GalleryCompositor.h ] && [ "$header" = settings/ChromePainter.h ] && continue
    echo "$file:$line: $folder may not include $header"
    status=1
  done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
                  h = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", h); sub(/"$/, "", h)
                  print FNR ":" h }' "$file")
done < <(find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -printf '%P\0' | sort -z)
exit $status
