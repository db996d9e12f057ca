#!/usr/bin/env bash
# A region fleet of three boxbots-server processes sharing a Redis room directory. Three game
# processes each connect to a different process of the region, press Play, and all meet in one
# room (the fullest open room anywhere), each seeing all three players' robots. A process killed
# with SIGKILL leaves the directory within a few seconds while the others keep serving.
#   fleet.sh BOXBOTS BOXBOTS_SERVER WORK_DIR
set -euo pipefail
source "$(dirname "$0")/waits.sh"
game="$1"
server="$2"
work="$3"
stop_signal=KILL
fresh_work_dir "$work"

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
registered() { [ "$(redis-cli -p "$redis_port" --scan --pattern 'bb:eu:proc:*' | wc -l)" = "$1" ]; }
wait_until 10 registered 3 || fail "the three processes did not register"
sleep 1.5  # every process has read the others once (nothing logs that: a heartbeat and a half)

client() {  # name server-index: plays until it is stopped (60 s at most); run in the background, it is that process
  exec "$game" --headless --autoplay --server "eu=127.0.0.1:${server_ports[$2]}" --data-dir "$work/$1" \
    --seconds 60 --status-interval 0.5 >"$work/$1.log" 2>&1
}
stop_client() {  # pid name
  kill -TERM "$1"
  wait "$1" || fail "client $2 failed"
}
client a 0 &
pids+=($!)
a=$!
# a's room is open once a is in the match and a process has logged opening it.
wait_line "$work/a.log" "status scene=room_game robots=" 30 0 "$a" >/dev/null || fail "a never reached the match"
wait_until 10 grep -q "room opened: " "$work"/server[012].log || fail "a's room was never opened"
sleep 1.5  # the directory hears of a's room (nothing logs that: a heartbeat and a half)
client b 1 &
pids+=($!)
b=$!
client c 2 &
pids+=($!)
c=$!

# All three humans in one room: each sees at least three robots (bots may add more).
for n in a b c; do
  pid_var=$n
  wait_line "$work/$n.log" "status scene=room_game robots=([3-9]|1[0-5])" 30 0 "${!pid_var}" >/dev/null ||
    fail "$n never saw the three robots"
done
stop_client "$b" b
stop_client "$c" c
# a's room opened on the process the region picks (the fewest rooms, then the lowest id); of the
# three players at least two came to it from another process.
redirects=$(cat "$work"/server[012].log | grep -c "redirect:" || true)
[ "$redirects" -ge 2 ] || fail "players were not sent to a's room ($redirects redirects)"

# A process killed outright leaves the directory by expiry; the others keep serving.
killed=$(line_count "$work/server0.log")
kill -9 "${server_pids[2]}"
wait_until 10 registered 2 || fail "the killed process stayed in the directory"
stop_client "$a" a
wait_line "$work/server0.log" "status: rooms=" 5 "$killed" >/dev/null || fail "server 0 stopped reporting"
echo "three clients on three processes met in one room; a killed process left the directory"
