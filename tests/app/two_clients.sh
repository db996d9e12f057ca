#!/usr/bin/env bash
# Two game processes pointed at one boxbots-server: both press Play, meet in one room and see each
# other's robot with all its parts; when one quits, its robot vanishes for the other.
#   two_clients.sh BOXBOTS BOXBOTS_SERVER WORK_DIR
set -euo pipefail
source "$(dirname "$0")/waits.sh"
game="$1"
server="$2"
work="$3"
fresh_work_dir "$work"

"$server" --port 0 --bind 127.0.0.1 --status-interval 1 >"$work/server.log" 2>&1 &
pids+=($!)
port=$(server_port "$work/server.log") || { echo "server did not start"; cat "$work/server.log"; exit 1; }

client() {  # name: plays until it is stopped (60 s at most); run in the background, it is that process
  exec "$game" --headless --autoplay --server "eu=127.0.0.1:$port" --data-dir "$work/$1" \
    --seconds 60 --status-interval 0.5 >"$work/$1.log" 2>&1
}
# Every status line lists the robots this device sees and the parts under each, then the players'
# robots alone (each device also adds bots while the arena is short of robots), and where this
# device's own robot is (" me=") while it has one.
seen() {  # name regex what
  local pid_var="pid_$1"
  wait_line "$work/$1.log" "$2" 30 0 "${!pid_var}" >/dev/null ||
    { echo "$1 never $3"; grep status "$work/$1.log" | tail; exit 1; }
}

client a &
pids+=($!)
pid_a=$!
# b comes once a is in its room.
wait_line "$work/server.log" "player joined: " 30 >/dev/null || { echo "a never joined a room"; cat "$work/server.log"; exit 1; }
client b &
pids+=($!)
pid_b=$!

seen a "status scene=room_game robots=.* players=2 " "saw two robots"
seen b "status scene=room_game robots=.* players=2 " "saw two robots"
# Each player's robot shows on the other device with the parts its owner shows. Bots may be
# shooting blocks off meanwhile (and a's robot has been in the arena longer), so the counts are
# compared at a moment both devices agree rather than against the whole layout.
players_of() {  # log: the players' robots of the last status line, "name:parts" a line each
  grep 'status scene=room_game' "$1" | tail -n 1 | sed -n 's/.* players=[0-9]* \[\([^]]*\)\].*/\1/p' | tr ' ' '\n'
}
parts_of() { players_of "$1" | sed -n "s/^$2:\([0-9]*\)$/\1/p"; }  # log name
same_parts() {  # name
  local on_a on_b
  on_a=$(parts_of "$work/a.log" "$1")
  on_b=$(parts_of "$work/b.log" "$1")
  [ -n "$on_a" ] && [ "$on_a" = "$on_b" ] && [ "$on_a" -gt 0 ]
}
names=$(players_of "$work/a.log" | sed 's/:.*//')
[ "$(echo "$names" | wc -l)" = 2 ] || { echo "a does not list two players: $names"; exit 1; }
for name in $names; do
  wait_until 30 same_parts "$name" ||
    { echo "the devices never agreed on $name's parts"; grep status "$work/a.log" | tail -3; grep status "$work/b.log" | tail -3; exit 1; }
done
wait_line "$work/server.log" "rooms=1 players=2" 10 >/dev/null || { echo "the two never shared a room"; cat "$work/server.log"; exit 1; }

# b quits. Once the service has seen it leave, a sees only its own robot (b's is gone, a's is
# there: a's robot may be between a death and its return, 5 s), and b's never comes back in the
# two seconds of status lines after that.
kill -TERM "$pid_b"
wait "$pid_b" || { echo "client b failed"; cat "$work/b.log"; exit 1; }
wait_line "$work/server.log" "player left: " 10 >/dev/null || { echo "the service never saw b leave"; cat "$work/server.log"; exit 1; }
gone=$(line_count "$work/a.log")
alone=$(wait_line "$work/a.log" "status scene=room_game .* players=1 \[[^ ]*\] .* me=" 20 "$gone" "$pid_a") ||
  { echo "b's robot did not vanish for a:"; tail -n +"$((gone + 1))" "$work/a.log" | grep status | tail; exit 1; }
after=$alone
for _ in 1 2 3 4; do
  after=$(wait_line "$work/a.log" "status scene=room_game" 10 "$after" "$pid_a") || { echo "a stopped reporting"; tail "$work/a.log"; exit 1; }
done
kill -TERM "$pid_a"
wait "$pid_a" || { echo "client a failed"; cat "$work/a.log"; exit 1; }
if sed -n "${alone},${after}p" "$work/a.log" | grep "status scene=room_game" | grep -q "players=2 "; then
  echo "b's robot came back for a:"; sed -n "${alone},${after}p" "$work/a.log" | grep status; exit 1
fi
echo "two clients met, saw each other whole, and parted"
