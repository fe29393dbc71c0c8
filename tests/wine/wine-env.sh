# Sourced by the Wine scripts: the one place that says how Wine is called here.
Z9_WINE=/usr/lib/wine/wine64          # direct, so no "wine32 is missing" hint on stderr
Z9_WINESERVER=/usr/lib/wine/wineserver
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No host menu entries, no Mono or Gecko installer.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
