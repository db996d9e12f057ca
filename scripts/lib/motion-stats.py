#!/usr/bin/env python3
"""How one device shows another's robots, from the two devices' motion logs (--motion-log).

  motion-stats.py OWNER_LOG VIEWER_LOG START END

OWNER_LOG is the log of the device that drives its robot, VIEWER_LOG that of a device showing it;
START and END bound the measured time (seconds of the steady clock both logs use). Every robot
the owner created from the template "Player" is compared, frame by frame of the viewer, with the
owner's own path at the delay that fits best:

  stalls      frames in which the viewer's robot did not move while the owner's moved over 0.05
              (the owner's path taken as the median of three frames here: a robot pushed against
              a wall moves out for a single frame now and then, which no update carries)
  jumps       frames whose step is over 3x the median step (of frames in which the owner moved)
  mean_error, p99_error   distance from the owner's path at the best delay, in units
  delay_ms    that delay; turn_ms the delay that fits the heading best

and on a second line: how old updates were on arrival (age_ms), updates applied whose pose the
owner never sent (stale) or dropped (dropped), and how long robots took to appear (appear_ms).
"""

import bisect
import math
import sys


def read(path):
    log = {"create": {}, "own": {}, "send": {}, "recv": {}, "show": {}}
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) < 3:
                continue
            kind, t, view = p[0], float(p[1]), int(p[2])
            if kind == "create":
                log["create"][view] = (t, p[3], p[4] == "mine")
            elif kind in ("own", "show"):
                log[kind].setdefault(view, []).append((t, float(p[3]), float(p[4]), float(p[5])))
            elif kind == "send":
                log["send"].setdefault(view, []).append((t, int(p[3]), (int(p[4]), int(p[5]), int(p[6]))))
            elif kind == "recv":
                log["recv"].setdefault(view, []).append((t, int(p[3]), p[4] == "ok", (int(p[5]), int(p[6]), int(p[7]))))
    return log


def wrap180(d):
    return (d + 180.0) % 360.0 - 180.0


class Path:
    """The owner's path of one robot: position and heading at any time, linearly between frames."""

    def __init__(self, samples, median=False):
        self.t = [s[0] for s in samples]
        self.x = [s[1] for s in samples]
        self.y = [s[2] for s in samples]
        self.a = [s[3] for s in samples]
        if median:
            for v in (self.x, self.y):
                v[1:-1] = [sorted(v[i - 1:i + 2])[1] for i in range(1, len(v) - 1)]

    def covers(self, t):
        return self.t and self.t[0] <= t <= self.t[-1]

    def at(self, t):
        i = bisect.bisect_right(self.t, t)
        if i <= 0:
            return self.x[0], self.y[0], self.a[0]
        if i >= len(self.t):
            return self.x[-1], self.y[-1], self.a[-1]
        t0, t1 = self.t[i - 1], self.t[i]
        f = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
        a = self.a[i - 1] + wrap180(self.a[i] - self.a[i - 1]) * f
        return self.x[i - 1] + (self.x[i] - self.x[i - 1]) * f, self.y[i - 1] + (self.y[i] - self.y[i - 1]) * f, a


def quantile(values, q):
    if not values:
        return 0.0
    s = sorted(values)
    return s[min(len(s) - 1, int(q * len(s)))]


def main():
    owner, viewer = read(sys.argv[1]), read(sys.argv[2])
    start, end = float(sys.argv[3]), float(sys.argv[4])
    robots = [v for v, (t, name, mine) in owner["create"].items() if mine and name == "Player"]
    tracks = []  # (owner path, the same of medians, viewer frames) per robot
    for v in robots:
        frames = [s for s in viewer["show"].get(v, []) if start <= s[0] <= end]
        if len(frames) >= 2 and len(owner["own"].get(v, [])) >= 2:
            tracks.append((Path(owner["own"][v]), Path(owner["own"][v], median=True), frames))
    if not tracks:
        print("motion: no robot of the owner was shown by the viewer in the measured time")
        return 1

    def fit(delay, heading):
        total, n = 0.0, 0
        for path, _, frames in tracks:
            for t, x, y, a in frames:
                if not path.covers(t - delay):
                    continue
                px, py, pa = path.at(t - delay)
                total += abs(wrap180(a - pa)) if heading else math.hypot(x - px, y - py)
                n += 1
        return total / n if n else math.inf

    def best(heading):
        coarse = min(range(0, 1001, 5), key=lambda d: fit(d / 1000.0, heading))
        fine = [coarse + i * 0.5 for i in range(-10, 11) if coarse + i * 0.5 >= 0]
        return min(fine, key=lambda d: fit(d / 1000.0, heading))

    delay_ms = best(False)
    turn_ms = best(True)
    delay = delay_ms / 1000.0

    errors, steps, owner_steps = [], [], []
    stalls = 0
    for path, smooth, frames in tracks:
        previous = None
        for t, x, y, a in frames:
            if not path.covers(t - delay):
                previous = None
                continue
            px, py, _ = path.at(t - delay)
            errors.append(math.hypot(x - px, y - py))
            if previous is not None:
                pt, qx, qy = previous
                step = math.hypot(x - qx, y - qy)
                ox, oy, _ = path.at(pt - delay)
                moved = math.hypot(px - ox, py - oy)
                sx, sy, _ = smooth.at(t - delay)
                qx, qy, _ = smooth.at(pt - delay)
                smooth_moved = math.hypot(sx - qx, sy - qy)
                steps.append(step)
                owner_steps.append(moved)
                if step < 1e-4 and smooth_moved > 0.05:
                    stalls += 1
            previous = (t, x, y)
    moving = [s for s, m in zip(steps, owner_steps) if m > 0.005]
    median = quantile(moving, 0.5)
    jumps = sum(1 for s in steps if median > 0 and s > 3 * median)
    pairs = max(1, len(steps))

    print(f"motion: stalls={100 * stalls / pairs:.2f}% jumps={100 * jumps / pairs:.2f}% "
          f"mean_error={sum(errors) / len(errors):.3f} p99_error={quantile(errors, 0.99):.3f} "
          f"delay_ms={delay_ms:g} turn_ms={turn_ms:g}")

    # Updates: age on arrival (matched to the owner's send of the same pose), poses the owner never
    # sent, drops; and how long each of the owner's objects took to appear on the viewer.
    ages, stale, dropped, applied = [], 0, 0, 0
    for v in robots:
        sends = owner["send"].get(v, [])
        times = [s[0] for s in sends]
        for t, size, ok, pose in viewer["recv"].get(v, []):
            if not start <= t <= end:
                continue
            if not ok:
                dropped += 1
                continue
            applied += 1
            i = bisect.bisect_right(times, t)
            match = next((sends[j][0] for j in range(i - 1, -1, -1)
                          if sends[j][2] == pose or sends[j][0] < t - 2.0), None)
            if match is None or match < t - 2.0:
                stale += 1
            else:
                ages.append(1000 * (t - match))
    appear = [1000 * (viewer["create"][v][0] - t) for v, (t, name, mine) in owner["create"].items()
              if mine and name in ("Player", "AI01") and v in viewer["create"] and t <= end]
    sent = [s for v in robots for s in owner["send"].get(v, []) if start <= s[0] <= end]
    print(f"motion-check: frames={pairs} updates_applied={applied} stale={stale} dropped={dropped} "
          f"age_ms={sum(ages) / max(1, len(ages)):.1f} (p99 {1000 * quantile([a / 1000 for a in ages], 0.99):.1f}) "
          f"appear_ms={max(appear) if appear else 0:.0f} (of {len(appear)}) "
          f"update_bytes={sum(s[1] for s in sent) / max(1, len(sent)):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
