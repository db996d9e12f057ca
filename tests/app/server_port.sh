# Sourced by the loopback scripts here. server_port LOG prints the port a boxbots-server started
# with --port 0 --bind 127.0.0.1 chose, read from its "listening on" log line; it waits up to about
# 10 s for that line and fails when it never shows.
server_port() {
  local port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$1" | head -n 1)
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.1
  done
  return 1
}
