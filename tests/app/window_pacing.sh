#!/usr/bin/env bash
# The windowed game on SDL's offscreen driver (software GL, where vsync does not pace the swaps):
# a timed run ends on time with every frame it reports either presented and actually drawn or
# kept because nothing on screen changed (most of an idle lobby's), and the frame rate held near
# the cap either way; SIGTERM and SIGINT end a run promptly and cleanly.
#   window_pacing.sh BOXBOTS WORK_DIR
set -euo pipefail
source "$(dirname "$0")/waits.sh"
game="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
export SDL_VIDEODRIVER=offscreen
# The GL driver keeps allocations past the last context.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
fail() { echo "FAIL: $*"; exit 1; }

# A --seconds 3 run in the lobby at the default window size.
start=$(now)
"$game" --scene room_name --seconds 3 --data-dir "$work/timed" >"$work/timed.log" 2>&1 || { cat "$work/timed.log"; fail "timed run failed"; }
took=$(elapsed "$start")
ran=$(sed -n 's/.*ran \([0-9]*\) frames in \([0-9.]*\) s (\([0-9]*\) a second).*/\1 \3 \2/p' "$work/timed.log")
win=$(sed -n 's/.*window presented \([0-9]*\) frames, drawn \([0-9]*\); \([0-9]*\) unchanged frames kept the picture; frame cap \([0-9]*\) a second.*/\1 \2 \3 \4/p' "$work/timed.log")
[ -n "$ran" ] && [ -n "$win" ] || { cat "$work/timed.log"; fail "no frame report"; }
read -r frames fps loop_s <<<"$ran"
read -r presented drawn kept cap <<<"$win"
echo "3 s run: took ${took} s (${loop_s} s in the frame loop), ran $frames frames ($fps a second), presented $presented, drawn $drawn, kept $kept, cap $cap"
# Start-up and shut-down are quick whatever the driver had queued.
awk -v t="$took" -v l="$loop_s" 'BEGIN { exit !(t - l < 3) }' || fail "start and exit took $took - $loop_s s"
# Game time follows the wall clock unless frames are slower than the 0.1 s frame-time cap.
awk -v l="$loop_s" -v f="$fps" 'BEGIN { exit !(l < 5 || f < 10) }' || fail "the 3 s loop ran ${loop_s} s at $fps a second"
[ $((presented + kept)) -eq "$frames" ] || fail "presented $presented and kept $kept of $frames frames"
# The lobby stands still once connected: it is not drawn again and again.
[ $((kept * 2)) -ge "$frames" ] || fail "only $kept of $frames frames of the idle lobby kept the picture"
# At most two frames may still be queued in the driver when the run ends.
[ $((presented - drawn)) -le 2 ] || fail "only $drawn of $presented presented frames were drawn"
# The first frames run unpaced while vsync is measured; the rest hold the cap.
awk -v f="$fps" -v c="$cap" 'BEGIN { exit !(f <= c * 1.35) }' || fail "$fps frames a second against a cap of $cap"

# A stop signal in the middle of a long run.
for sig in TERM INT; do
  log="$work/$sig.log"
  # A background job starts with SIGINT ignored; a player in a terminal has it at its default.
  env --default-signal=INT "$game" --scene room_name --seconds 60 --status-interval 0.2 --data-dir "$work/$sig" >"$log" 2>&1 &
  pid=$!
  wait_line "$log" "status scene=room_name" 30 0 "$pid" >/dev/null ||
    { kill -KILL "$pid" 2>/dev/null; cat "$log"; fail "the lobby never came up"; }
  start=$(now)
  kill "-$sig" "$pid"
  ended() { ! kill -0 "$pid" 2>/dev/null; }
  wait_until 5 ended || { kill -KILL "$pid"; fail "SIG$sig did not end the run within 5 s"; }
  took=$(elapsed "$start")
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || { cat "$log"; fail "exit code $rc after SIG$sig"; }
  grep -q "ran [0-9]* frames" "$log" || { cat "$log"; fail "no clean shut-down after SIG$sig"; }
  echo "SIG$sig: ended after ${took} s"
done
echo "window pacing holds"
