# Sourced by the whole-process tests here: each waits for a definite event with an explicit
# time-out (a log line saying that a thing happened, a condition that comes true) instead of
# sleeping or reading the last lines of a log and hoping.
#
# Times are whole seconds.
#   wait_line LOG REGEX SECONDS [AFTER [PID]]
#       prints the number of the first line of LOG after line AFTER (default 0) that matches the
#       extended REGEX, as soon as it is written; fails when SECONDS pass first, or as soon as
#       process PID (when given) has ended without writing it.
#   line_count LOG
#       how many lines LOG has now: a mark to pass as AFTER.
#   wait_until SECONDS COMMAND...
#       runs COMMAND every 0.1 s until it succeeds; fails when SECONDS pass first.
#   server_port LOG
#       the port a boxbots-server started with --port 0 --bind 127.0.0.1 chose, from its
#       "listening on" line (up to 10 s).
#   fresh_work_dir DIR
#       empties DIR (making it if missing) and, when the script exits, stops every process whose
#       pid it added to the array `pids` (with SIGTERM, or the signal named in `stop_signal`).

_now_us() { echo "${EPOCHREALTIME/./}"; }

_first_line_after() {  # LOG REGEX AFTER
  RE="$2" awk -v after="$3" 'BEGIN { re = ENVIRON["RE"] } NR > after && $0 ~ re { print NR; exit }' "$1" 2>/dev/null || true
}

wait_line() {
  local log="$1" re="$2" seconds="$3" after="${4:-0}" pid="${5:-}" n ended=0
  local end=$(($(_now_us) + seconds * 1000000))
  while :; do
    n=$(_first_line_after "$log" "$re" "$after")
    [ -n "$n" ] && { echo "$n"; return 0; }
    [ "$ended" = 1 ] || [ "$(_now_us)" -ge "$end" ] && return 1
    # One more look after the process has gone, for what it wrote last.
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && ended=1 && continue
    sleep 0.1
  done
}

line_count() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }

wait_until() {
  local seconds="$1"
  shift
  local end=$(($(_now_us) + seconds * 1000000))
  until "$@"; do
    [ "$(_now_us)" -ge "$end" ] && { "$@"; return; }
    sleep 0.1
  done
}

server_port() {
  local n
  n=$(wait_line "$1" 'listening on 127\.0\.0\.1:[0-9]+' 10) || return 1
  sed -n "${n}s/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p" "$1"
}

fresh_work_dir() {
  rm -rf "$1"
  mkdir -p "$1"
  pids=()
  trap _stop_pids EXIT
}

_stop_pids() { for p in "${pids[@]}"; do kill "-${stop_signal:-TERM}" "$p" 2>/dev/null || true; done; }
