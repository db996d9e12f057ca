#!/usr/bin/env bash
# A region fleet of three boxbots-server processes sharing a Redis room directory. Three game
# processes each connect to a different process of the region, press Play, and all meet in one
# room (the fullest open room anywhere), each seeing all three players' robots. A process killed
# with SIGKILL leaves the directory within a few seconds while the others keep serving.
#   fleet.sh BOXBOTS BOXBOTS_SERVER WORK_DIR
set -euo pipefail
source "$(dirname "$0")/server_port.sh"
game="$1"
server="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

fail() { echo "$1"; for f in "$work"/*.log; do echo "== $f"; tail -n 20 "$f"; done; exit 1; }

# Redis on a free loopback port: try a few until one binds.
redis_port=""
for _ in $(seq 1 20); do
  p=$((20000 + RANDOM % 40000))
  redis-server --port "$p" --bind 127.0.0.1 --save "" --appendonly no >"$work/redis.log" 2>&1 &
  rpid=$!
  for _ in $(seq 1 50); do
    redis-cli -p "$p" ping >/dev/null 2>&1 && { redis_port="$p"; break; }
    kill -0 "$rpid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$redis_port" ] && { pids+=("$rpid"); break; }
  kill -9 "$rpid" 2>/dev/null || true
done
[ -n "$redis_port" ] || fail "redis-server did not start"
directory="redis://127.0.0.1:$redis_port"

server_ports=()
server_pids=()
for i in 0 1 2; do
  "$server" --port 0 --bind 127.0.0.1 --region eu --directory "$directory" --status-interval 1 \
    >"$work/server$i.log" 2>&1 &
  pids+=($!)
  server_pids+=($!)
done
for i in 0 1 2; do
  port=$(server_port "$work/server$i.log") || fail "server $i did not start"
  server_ports+=("$port")
done
registered() { redis-cli -p "$redis_port" --scan --pattern 'bb:eu:proc:*' | wc -l; }
for _ in $(seq 1 100); do [ "$(registered)" = 3 ] && break; sleep 0.1; done
[ "$(registered)" = 3 ] || fail "the three processes did not register"
sleep 1.5  # every process has read the others once

client() {  # name server-index seconds
  "$game" --headless --autoplay --server "eu=127.0.0.1:${server_ports[$2]}" --data-dir "$work/$1" \
    --seconds "$3" --status-interval 0.5 >"$work/$1.log" 2>&1
}
client a 0 16 &
pids+=($!)
a=$!
for _ in $(seq 1 100); do grep -q "status scene=room_game robots=" "$work/a.log" 2>/dev/null && break; sleep 0.1; done
sleep 1.5  # the directory hears of a's room
client b 1 11 &
pids+=($!)
b=$!
client c 2 11 &
pids+=($!)
c=$!
wait "$b" || fail "client b failed"
wait "$c" || fail "client c failed"

# All three humans in one room: each saw at least three robots (bots may add more).
for n in a b c; do
  grep -Eq "status scene=room_game robots=([3-9]|1[0-5])" "$work/$n.log" || fail "$n never saw the three robots"
done
# a's room opened on the process the region picks (the fewest rooms, then the lowest id); of the
# three players at least two came to it from another process.
redirects=$(cat "$work"/server[012].log | grep -c "redirect:" || true)
[ "$redirects" -ge 2 ] || fail "players were not sent to a's room ($redirects redirects)"

# A process killed outright leaves the directory by expiry; the others keep serving.
kill -9 "${server_pids[2]}"
for _ in $(seq 1 100); do [ "$(registered)" = 2 ] && break; sleep 0.1; done
[ "$(registered)" = 2 ] || fail "the killed process stayed in the directory"
wait "$a" || fail "client a failed"
grep -q "status: rooms=" "$work/server0.log" || fail "server 0 stopped reporting"
echo "three clients on three processes met in one room; a killed process left the directory"
