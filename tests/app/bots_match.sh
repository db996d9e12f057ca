#!/usr/bin/env bash
# A bots-only match in one game process on its embedded room service, at a fixed time step: the
# player's robot (flown by the autopilot, as in every headless run) and the bots it brings in hunt
# each other for three minutes of game time. Robots come and die, items are collected and topped
# up, scores rise, and nothing logs an error.
#   bots_match.sh BOXBOTS WORK_DIR
set -euo pipefail
game="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
log="$work/match.log"

"$game" --headless --scene room_game --fixed-dt --seconds 180 --seed 11 --status-interval 5 \
  --data-dir "$work/data" >"$log" 2>&1 || { echo "the match did not end cleanly"; tail -n 30 "$log"; exit 1; }

fail() { echo "$1"; grep status "$log" | cut -c1-300 | tail -n 12; exit 1; }

if grep -Eq '^[0-9:.]+ (error|critical) ' "$log"; then
  echo "errors were logged:"; grep -E '^[0-9:.]+ (error|critical) ' "$log" | head; exit 1
fi
# A fixed-step run plays minutes of game time a second: its embedded service must not take that
# for a flood and close the player.
if grep -q "disconnected for bad messages" "$log"; then
  echo "the embedded service closed the player:"; grep "disconnected for bad messages" "$log"; exit 1
fi
lines=$(grep -c "status scene=room_game" "$log" || true)
[ "$lines" -ge 30 ] || fail "the match did not last: $lines status lines in the match scene"

# The arena fills with bots up to ten robots.
most=$(sed -n 's/.*status scene=room_game robots=\([0-9]*\).*/\1/p' "$log" | sort -n | tail -n 1)
[ "${most:-0}" -ge 8 ] || fail "too few robots: at most ${most:-0}"

# Kills: robots present in one line are gone in a later one, and someone's score went past 10.
awk '/status scene=room_game/ {
       match($0, /robots=[0-9]+ \[[^]]*\]/); list = substr($0, RSTART, RLENGTH)
       sub(/robots=[0-9]+ \[/, "", list); sub(/\]$/, "", list)
       n = split(list, parts, " ")
       delete now
       for (i = 1; i <= n; i++) { split(parts[i], nv, ":"); now[nv[1]] = 1 }
       for (name in seen) if (!(name in now)) gone[name] = 1
       delete seen
       for (name in now) seen[name] = 1
     }
     END { c = 0; for (g in gone) c++; print c }' "$log" >"$work/gone"
[ "$(cat "$work/gone")" -ge 3 ] || fail "fewer than three robots were destroyed: $(cat "$work/gone")"
best=$(grep -o 'scores=\[[^]]*\]' "$log" | grep -o ':[0-9]*' | tr -d : | sort -n | tail -n 1)
[ "${best:-0}" -ge 20 ] || fail "no robot scored 20: best ${best:-0}"

# Items: the spawner's fill, collected ones, and the top-up that follows.
grep -Eq "items=(5[1-9]|[6-9][0-9]|100) " "$log" || fail "no items in the arena"
late_low=$(grep "status scene=room_game" "$log" | tail -n 20 | grep -Eo "items=[0-9]+" | grep -Evc "items=100" || true)
[ "$late_low" -ge 1 ] || fail "no item was collected late in the match"

echo "bots-only match: $lines status lines, up to $most robots, $(cat "$work/gone") destroyed, best score $best"
