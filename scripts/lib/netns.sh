# Sourced by scripts/soak and scripts/motion-check: a server side and a client side in network
# namespaces, with packet loss (nftables) and a delaying, jittering wire between them (vde_switch
# and wirefilter: this kernel has no netem). Needs root and the packages nftables and vde2
# (scripts/deps); without them netns_setup reports why and exits with status 77 (skipped).
#
#   netns_setup NAME WORK LOSS DELAY JITTER
#     NAME    prefix of the namespaces and of the messages ("soak", "motion-check")
#     WORK    a folder for the switches' sockets and pid files
#     LOSS    percent of UDP packets dropped where they arrive
#     DELAY   round trip added in milliseconds (half each way), JITTER likewise
#   With all three 0 nothing is set up. Afterwards run the server with "${netns_srv[@]}" and the
#   clients with "${netns_cli[@]}" in front of their command lines, the clients connecting to
#   $netns_host. netns_cleanup undoes it all (safe to call twice, and before netns_setup).

netns_srv=() netns_cli=() netns_host="127.0.0.1"
_netns_names="" _netns_work=""

netns_cleanup() {
  if [ -n "$_netns_work" ]; then
    [ -f "$_netns_work/wirefilter.pid" ] && kill "$(cat "$_netns_work/wirefilter.pid")" 2>/dev/null || true
    for f in "$_netns_work"/switch-*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true; done
  fi
  for ns in $_netns_names; do ip netns del "$ns" 2>/dev/null || true; done
  _netns_names=""
}

_netns_drop_rule() {  # namespace, percent: drops that share of the UDP packets arriving in it
  ip netns exec "$1" nft -f - <<RULES
table inet faulty_link {
  chain input {
    type filter hook input priority 0; policy accept;
    meta l4proto udp numgen random mod 100 < $2 drop
  }
}
RULES
}

netns_setup() {
  local name="$1" work="$2" loss="$3" delay="$4" jitter="$5"
  local skip_status=77
  [ "$loss" -gt 0 ] || [ "$delay" -gt 0 ] || [ "$jitter" -gt 0 ] || return 0
  _netns_skip() { echo "$name: skipped: $1"; exit "$skip_status"; }
  [ "$(id -u)" -eq 0 ] || _netns_skip "packet loss and delay need root (network namespaces)"
  command -v ip >/dev/null || _netns_skip "no 'ip' command"
  ip netns add "bb$name-probe-$$" 2>/dev/null || _netns_skip "network namespaces are not available here"
  ip netns del "bb$name-probe-$$"
  [ "$loss" -eq 0 ] || command -v nft >/dev/null || _netns_skip "packet loss needs nft (package nftables; scripts/deps)"
  if [ "$delay" -gt 0 ] || [ "$jitter" -gt 0 ]; then
    command -v vde_switch >/dev/null && command -v wirefilter >/dev/null ||
      _netns_skip "delay and jitter need vde_switch and wirefilter (package vde2; scripts/deps)"
  fi
  _netns_work="$work"
  local srv="bb$name-srv-$$" cli="bb$name-cli-$$"
  ip netns add "$srv"
  _netns_names="$srv"
  ip -n "$srv" link set lo up
  netns_srv=(ip netns exec "$srv")
  if [ "$delay" -eq 0 ] && [ "$jitter" -eq 0 ]; then
    # Loss only: everyone in one namespace over its loopback; each packet crosses input once.
    netns_cli=("${netns_srv[@]}")
    _netns_drop_rule "$srv" "$loss"
    return 0
  fi
  # Two namespaces, each with a tap on its own switch, and the wire between the switches
  # delaying each direction by half the round trip (jitter likewise).
  ip netns add "$cli"
  _netns_names="$srv $cli"
  ip -n "$cli" link set lo up
  netns_cli=(ip netns exec "$cli")
  local side ns
  for side in srv cli; do
    ns="$srv"; [ "$side" = cli ] && ns="$cli"
    ip netns exec "$ns" vde_switch --sock "$work/switch-$side.ctl" --tap "bb$side" \
      --daemon --pidfile "$work/switch-$side.pid"
  done
  for _ in $(seq 1 50); do [ -e "$work/switch-srv.ctl/ctl" ] && [ -e "$work/switch-cli.ctl/ctl" ] && break; sleep 0.1; done
  ip -n "$srv" addr add 10.77.0.1/24 dev bbsrv
  ip -n "$srv" link set bbsrv up
  ip -n "$cli" addr add 10.77.0.2/24 dev bbcli
  ip -n "$cli" link set bbcli up
  wirefilter --vde-plug "$work/switch-srv.ctl:$work/switch-cli.ctl" \
    -d "$((delay / 2))+$((jitter / 2))" --daemon --pidfile "$work/wirefilter.pid"
  netns_host="10.77.0.1"
  if [ "$loss" -gt 0 ]; then _netns_drop_rule "$srv" "$loss"; _netns_drop_rule "$cli" "$loss"; fi
}
