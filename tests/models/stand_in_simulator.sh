#!/bin/sh
# A stand-in for the simulators in runner tests. Installed under the names the engine starts
# (modflw96, MT3DMS, seawat, swift, or any periodloop program); it records its standard input
# and writes the files a test put ready for it in the simulation folder:
#   <name>.stdin      what arrived on standard input
#   <name>.args       the arguments, one per line
#   fake.conv         copied to conv.$$$ (modflw96, swift)
#   fake.mt3dstat     copied to MT3DSTAT.$$$ (MT3DMS)
#   fake.status       the exit status to end with (0 when missing)
name=$(basename "$0")
cat > "$name.stdin"
for a in "$@"; do printf '%s\n' "$a"; done > "$name.args"
case "$name" in
  modflw96|swift) [ -f fake.conv ] && cp fake.conv 'conv.$$$' ;;
  MT3DMS) [ -f fake.mt3dstat ] && cp fake.mt3dstat 'MT3DSTAT.$$$' ;;
esac
status=0
[ -f fake.status ] && status=$(cat fake.status)
exit "$status"
