#!/usr/bin/env bash
# The game opens its window at the size it was last closed at (kept in the settings), unless the
# command line gives one.
#   remembers_window.sh BOXBOTS WORK_DIR
set -euo pipefail
game="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
png_size() {  # width x height from a PNG's header
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  echo "${w}x${h}"
}
"$game" --scene empty --width 900 --height 700 --frames 2 --screenshot "$work/first.png" --data-dir "$work/data" >"$work/first.log" 2>&1
[ "$(png_size "$work/first.png")" = "900x700" ] || { echo "first run: $(png_size "$work/first.png")"; exit 1; }
"$game" --scene empty --frames 2 --screenshot "$work/second.png" --data-dir "$work/data" >"$work/second.log" 2>&1
got=$(png_size "$work/second.png")
[ "$got" = "900x700" ] || { echo "second run opened at $got, not the remembered 900x700"; cat "$work/second.log"; exit 1; }
"$game" --scene empty --width 640 --height 480 --frames 2 --screenshot "$work/third.png" --data-dir "$work/data" >"$work/third.log" 2>&1
got=$(png_size "$work/third.png")
[ "$got" = "640x480" ] || { echo "the command line's size lost to the remembered one: $got"; exit 1; }
echo "window size remembered"
