#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: every file lands in its usual place under the prefix
# and nowhere else; the installed game, moved elsewhere with its prefix, plays from its own data
# (not the source tree's) and meets the installed server on loopback; with its data gone it says so.
#   install_layout.sh BUILD_DIR WORK_DIR
set -euo pipefail
source "$(dirname "$0")/../app/waits.sh"
build="$1"
work="$2"
fresh_work_dir "$work"
fail() { echo "FAIL: $*"; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install failed"; }
# Nothing outside the prefix: every installed path of every component starts with it.
outside=$(grep -hv "^$prefix/" "$build"/install_manifest*.txt || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

id=org.boxbots.Boxbots
expect=(
  bin/boxbots bin/boxbots-server
  share/boxbots/layers.json share/boxbots/physics.json share/boxbots/scenes/room_game.json
  share/boxbots/templates share/boxbots/shaders
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man6/boxbots.6.gz share/man/man6/boxbots-server.6.gz
  share/doc/boxbots/README.md share/doc/boxbots/copyright
  share/doc/boxbots-server/deploy.md share/doc/boxbots-server/copyright
  share/doc/boxbots-server/examples/compose.yaml
  lib/systemd/system/boxbots-server.service etc/default/boxbots-server
)
for f in "${expect[@]}"; do [ -e "$prefix/$f" ] || fail "missing $f"; done
[ -x "$prefix/bin/boxbots" ] && [ -x "$prefix/bin/boxbots-server" ] || fail "programs not executable"
# The options file may hold the directory's password: root's alone.
[ "$(stat -c %a "$prefix/etc/default/boxbots-server")" = 600 ] || fail "options file is not mode 600"
# Each PNG icon is the size its folder names (bytes 16..23 of a PNG: width and height).
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "no ${size}px icon"
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "${size}px icon is $dims"
done

# A moved prefix keeps working: the game finds its data relative to itself.
mv "$prefix" "$work/moved"
prefix="$work/moved"
"$prefix/bin/boxbots-server" --version | grep -Eq '^boxbots-server [0-9]+\.[0-9]+\.[0-9]+$' || fail "installed server --version"
"$prefix/bin/boxbots-server" --port 0 --bind 127.0.0.1 --status-interval 0.5 >"$work/server.log" 2>&1 &
pids+=($!)
port=$(server_port "$work/server.log") || { cat "$work/server.log"; fail "installed server did not start"; }
"$prefix/bin/boxbots" --headless --autoplay --server "eu=127.0.0.1:$port" --data-dir "$work/data" \
  --seconds 12 --status-interval 0.5 >"$work/game.log" 2>&1 || { tail -20 "$work/game.log"; fail "installed game failed"; }
grep -q "status scene=room_game .*players=1 " "$work/game.log" || { tail -20 "$work/game.log"; fail "installed game never played"; }
grep -q "rooms=1 players=1" "$work/server.log" || { cat "$work/server.log"; fail "the installed game never joined the installed server"; }

# Its data is the installed copy: without the installed match scene the match cannot load, while
# the source tree still has it.
rm "$prefix/share/boxbots/scenes/room_game.json"
if "$prefix/bin/boxbots" --headless --scene room_game --frames 5 --data-dir "$work/data" >"$work/no_scene.log" 2>&1; then
  fail "the installed game loaded a scene its data no longer has (source tree used?)"
fi
# With no data at all it names what is missing and how to fix it.
rm -rf "$prefix/share/boxbots"
if "$prefix/bin/boxbots" --headless --frames 5 --data-dir "$work/data" >"$work/no_data.log" 2>&1; then
  fail "the game ran with no data"
fi
grep -q "data is missing: .*moved/share/boxbots.*--assets-dir" "$work/no_data.log" || { cat "$work/no_data.log"; fail "no clear message"; }
echo "installed layout right, moved prefix played from its own data"
