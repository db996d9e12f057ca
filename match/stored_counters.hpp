#pragma once
// The stored counters that raise the build budget of later designs: "pointmax" (the budget the
// player has earned; the editor reads it) and "exp" (kills towards its next step). Whatever the
// store holds, the arithmetic stays within 32 bits: a counter at the int limit stays there.

namespace boxbots {

// "exp" stored as 0 when the store has none. The editor does this whenever it reckons the budget,
// so the counter exists from the first visit on; a kill does it before counting.
void ensure_kill_counter();
// A kill by the local player: "exp" + 1 (created as 0 when absent); when that reaches "pointmax"
// / 5 (integer division; a missing "pointmax" counts as 0), "pointmax" + 1 and "exp" back to 0.
void count_kill();
// A room left: "pointmax" + 1.
void count_room_exit();

}  // namespace boxbots
