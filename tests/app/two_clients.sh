#!/usr/bin/env bash
# Two game processes pointed at one boxbots-server: both press Play, meet in one room and see each
# other's robot with all its parts; when one quits, its robot vanishes for the other.
#   two_clients.sh BOXBOTS BOXBOTS_SERVER WORK_DIR
set -euo pipefail
source "$(dirname "$0")/server_port.sh"
game="$1"
server="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

"$server" --port 0 --bind 127.0.0.1 --status-interval 1 >"$work/server.log" 2>&1 &
pids+=($!)
port=$(server_port "$work/server.log") || { echo "server did not start"; cat "$work/server.log"; exit 1; }

client() {  # name seconds
  "$game" --headless --autoplay --server "eu=127.0.0.1:$port" --data-dir "$work/$1" \
    --seconds "$2" --status-interval 0.5 >"$work/$1.log" 2>&1
}
client a 18 &
pids+=($!)
a=$!
sleep 1
client b 10 &
pids+=($!)
b=$!
wait "$b" || { echo "client b failed"; cat "$work/b.log"; exit 1; }
wait "$a" || { echo "client a failed"; cat "$work/a.log"; exit 1; }

# Every status line lists the robots this device sees and the parts under each, then the players'
# robots alone (each device also adds bots while the arena is short of robots).
grep -q "status scene=room_game robots=.* players=2 " "$work/a.log" || { echo "a never saw two robots"; grep status "$work/a.log" | tail; exit 1; }
grep -q "status scene=room_game robots=.* players=2 " "$work/b.log" || { echo "b never saw two robots"; grep status "$work/b.log" | tail; exit 1; }
# Both robots carry the whole default layout (14 parts) on both devices at some point.
full='players=2 \[[^ ]*:14 [^ ]*:14\]'
grep -Eq "$full" "$work/a.log" || { echo "a never saw both robots whole"; grep status "$work/a.log" | tail; exit 1; }
grep -Eq "$full" "$work/b.log" || { echo "b never saw both robots whole"; grep status "$work/b.log" | tail; exit 1; }
# After b has gone, a sees only its own robot again: no line of its last 4 s names two players,
# and one of its last 6 s names its own (a's robot may be between a death and its return, 5 s).
tail_lines=$(grep "status scene=room_game" "$work/a.log" | tail -n 12)
if echo "$tail_lines" | tail -n 8 | grep -q "players=2 " || ! echo "$tail_lines" | grep -q "players=1 "; then
  echo "b's robot did not vanish for a:"; echo "$tail_lines"; exit 1
fi
grep -q "rooms=1 players=2" "$work/server.log" || { echo "the two never shared a room"; cat "$work/server.log"; exit 1; }
echo "two clients met, saw each other whole, and parted"
