#!/usr/bin/env bash
# Every bad command-line value gives a clear error and exit status 2 before anything starts
# (no scene loaded, no port bound), for both programs.
#   bad_command_lines.sh BOXBOTS BOXBOTS_SERVER WORK_DIR
set -uo pipefail
game="$1"
server="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
failed=0

check() {  # program started-marker args...
  local program="$1" started="$2"
  shift 2
  local out="$work/out.txt"
  timeout 10 "$program" "$@" >"$out" 2>&1
  local rc=$?
  if [ "$rc" -ne 2 ] || grep -q "$started" "$out" || [ ! -s "$out" ]; then
    echo "FAIL: $(basename "$program") $* -> exit $rc"
    sed 's/^/  | /' "$out" | head -5
    failed=1
  fi
}

game_cases=(
  "--server eu=127.0.0.1:0" "--server eu=127.0.0.1:70000" "--server eu=127.0.0.1:abc"
  "--server eu=127.0.0.1" "--server garbage" "--server xx=127.0.0.1:5055" "--server EU=127.0.0.1:5055"
  "--server =127.0.0.1:5055" "--server eu=:5055" "--seconds nan" "--seconds inf" "--seconds -1"
  "--status-interval nan" "--frames -3" "--width 10"
  "--server eu=$(printf 'h%.0s' {1..300}):5055" "--seconds 1e-300" "--autopilot --no-autopilot"
)
for args in "${game_cases[@]}"; do
  # shellcheck disable=SC2086
  check "$game" "scene" --headless --data-dir "$work/data" --scene empty --frames 1 $args
done

server_cases=(
  "--max-rooms -1" "--max-rooms 0" "--max-peers -5" "--max-peers 5000" "--status-interval nan"
  "--status-interval -1" "--tick-ms abc" "--max-room-players 0"
  "--max-room-players 33" "--hello-timeout nan" "--busy-hello-timeout 0" "--max-connections-per-address 0"
  "--max-queued-bytes 10"
  "--status-interval 1e-300" "--max-handshakes 5000" "--handshake-timeout 0"
  "--status-interval 0.05" "--hello-timeout 0.01" "--drain-grace 7200" "--tick-ms 2.5"
)
for args in "${server_cases[@]}"; do
  # shellcheck disable=SC2086
  check "$server" "listening on" --port 0 --bind 127.0.0.1 $args
done
# The port on its own: given twice, the second would be refused for that alone.
for port in 70000 -1 0x10; do
  check "$server" "listening on" --bind 127.0.0.1 --port "$port"
done
# Empty values, which the word splitting above cannot carry.
check "$server" "listening on" --port 0 --bind ""
check "$server" "listening on" --port 0 --bind 127.0.0.1 --region ""

# Fleet options: an address no redirect can carry (74 characters), an unreadable password file,
# and a password given twice.
long_host=$(printf 'h%.0s' $(seq 1 69))
echo "secret" >"$work/password"
fleet_cases=(
  "--public-address $long_host:5055" "--public-address a_b:5055"
  "--directory redis://127.0.0.1:6379 --directory-password-file $work/missing"
  "--directory redis://:one@127.0.0.1:6379 --directory-password-file $work/password"
)
for args in "${fleet_cases[@]}"; do
  # shellcheck disable=SC2086
  check "$server" "listening on" --port 0 --bind 127.0.0.1 $args
done

# And good values still start: the server listens, the game runs its frames.
timeout 10 "$game" --headless --data-dir "$work/data" --scene empty --frames 2 --server eu=127.0.0.1:5055 \
  --server asie=embedded --seconds 5 >"$work/good.txt" 2>&1 || { echo "FAIL: good game command line"; cat "$work/good.txt"; failed=1; }

[ "$failed" -eq 0 ] && echo "every bad value was refused before start"
exit "$failed"
