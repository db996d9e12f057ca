// How another device's object is played back here: on its owner's clock, a delay behind that
// follows the link's jitter and not its losses, gliding through late and lost updates, carrying
// on only briefly when they stop, and closing what it got wrong without a jump. Replayed on
// timelines made here (an owner driving a robot, a link with jitter and loss), frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/net/remote_motion.hpp"
#include "platform/net/remote_timeline.hpp"
#include "platform/net/state_payload.hpp"

namespace bb::net_detail {
namespace {

constexpr double period = 0.05;  // the owner's send period
constexpr double frame = 1.0 / 60;

// The owner's robot: 4.5 units a second along its heading, steering now and then. Its path at any
// time of its clock (seconds).
struct Path {
  Vec3 at(double t, float* heading = nullptr) const {
    // Turning rates in degrees a second, a new one every 1.3 s.
    const double turns[] = {0, 150, 0, -110, 40, 0, -180};
    Vec2 p{-30, 5};
    double h = 20, s = 0;
    const double step = 0.002;
    for (; s + step <= t; s += step) {
      h += turns[std::size_t(s / 1.3) % 7] * step;
      p += float(4.5 * step) * Vec2(std::cos(h * deg_to_rad), std::sin(h * deg_to_rad));
    }
    if (heading) *heading = float(h);
    return {p.x, p.y, 0};
  }
};

struct Link {
  double latency = 0.075;                   // one way, the fastest
  double jitter = 0.0;                      // arrivals later by up to this, evenly
  double loss = 0.0;                        // share of updates lost
  std::vector<std::pair<int, int>> bursts;  // updates lost in a row, first..last
};

// What the receiver showed, frame by frame, against where the owner was at the time played.
struct Replay {
  struct Frame {
    double now;
    double played;  // the owner's time shown (its clock: the steady clock here)
    Vec3 shown;
    Vec3 truth;
  };
  std::vector<Frame> frames;
  std::vector<double> target_delays;

  // Steps and stalls of the frames from `from` seconds on.
  double worst_step_ratio(double from) const {
    std::vector<float> steps;
    for (std::size_t i = 1; i < frames.size(); ++i)
      if (frames[i].now >= from) steps.push_back(glm::length(frames[i].shown - frames[i - 1].shown));
    std::vector<float> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const float median = sorted[sorted.size() / 2];
    return *std::max_element(steps.begin(), steps.end()) / median;
  }
  int stalls(double from) const {
    int n = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
      if (frames[i].now >= from && glm::length(frames[i].shown - frames[i - 1].shown) < 1e-4f &&
          glm::length(frames[i].truth - frames[i - 1].truth) > 0.05f)
        ++n;
    return n;
  }
  std::vector<float> errors(double from) const {
    std::vector<float> e;
    for (const Frame& f : frames)
      if (f.now >= from) e.push_back(glm::length(f.shown - f.truth));
    std::sort(e.begin(), e.end());
    return e;
  }
};

Replay replay(const Link& link, double seconds, std::uint32_t seed = 7) {
  const Path path;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The owner's updates, stamped at the end of the frame they were taken in, and when each
  // arrives here (the unreliable channel is sequenced: one overtaken on the way is dropped).
  struct Update {
    double taken, arrives;
    std::uint8_t stamp;
    Vec3 position;
    Quat rotation;
  };
  std::vector<Update> updates;
  double owner_frame = 1.0;
  for (int k = 0; owner_frame < seconds + 1; ++k) {
    while (owner_frame < 1.0 + k * period) owner_frame += frame;
    const bool burst = std::any_of(link.bursts.begin(), link.bursts.end(),
                                   [&](const auto& b) { return k >= b.first && k <= b.second; });
    const double late = link.jitter * unit(random);
    if (burst || unit(random) < link.loss) continue;
    float heading = 0;
    const Vec3 p = path.at(owner_frame, &heading);
    const auto steps = std::llround(owner_frame / stamp_seconds);
    updates.push_back(
        {owner_frame, owner_frame + link.latency + late, std::uint8_t(steps & 255), p, quat_from_z(heading)});
  }
  std::stable_sort(updates.begin(), updates.end(),
                   [](const Update& a, const Update& b) { return a.arrives < b.arrives; });

  Replay out;
  RemoteTimeline timeline(period);
  std::optional<RemoteMotion> motion;
  std::size_t next = 0;
  double newest_taken = -1;
  double clock_offset = 0;  // the owner's clock less the unwrapped stamps (whole wraps)
  // The receiver's frames, at its own phase.
  for (double now = 1.0 + 0.3 * frame; now < seconds; now += frame) {
    for (; next < updates.size() && updates[next].arrives <= now; ++next) {
      const Update& u = updates[next];
      if (u.taken <= newest_taken) continue;  // overtaken
      newest_taken = u.taken;
      const std::int64_t t = timeline.unwrap(u.stamp, now);
      if (!motion) {
        motion.emplace(path.at(0), identity_rotation(), period);
        clock_offset = double(std::llround(u.taken / stamp_seconds) - t) * stamp_seconds;
      }
      motion->add(double(t) * stamp_seconds, u.position, u.rotation);
    }
    const auto played = timeline.playback(now);
    if (!played || !motion) continue;
    Vec3 shown;
    Quat rotation;
    if (!motion->sample(*played, shown, rotation)) shown = out.frames.back().shown;
    out.frames.push_back({now, *played + clock_offset, shown, path.at(*played + clock_offset)});
    out.target_delays.push_back(timeline.target_delay());
  }
  return out;
}

TEST(RemoteMotion, OverAJitteryLossyLinkARemoteRobotGlidesOnItsOwnersPath) {
  struct Case {
    const char* what;
    Link link;
  } cases[] = {
      {"quiet", {0.0001, 0.0, 0.0, {}}},
      {"150 ms round trip, 40 ms of jitter", {0.075, 0.04, 0.0, {}}},
      {"and 5% lost, two in a row now and then", {0.075, 0.04, 0.05, {{80, 81}, {150, 151}}}},
  };
  for (const Case& c : cases) {
    const Replay r = replay(c.link, 12.0);
    const double from = 3.0;  // once the delay has settled
    EXPECT_EQ(r.stalls(from), 0) << c.what;
    EXPECT_LT(r.worst_step_ratio(from), 3.0) << c.what;
    const auto errors = r.errors(from);
    EXPECT_LT(errors[errors.size() * 99 / 100], 0.1f) << c.what;
    EXPECT_LT(errors.back(), 0.3f) << c.what;
  }
}

TEST(RemoteTimeline, TheDelayFollowsTheJitterNotTheLossAndPlaybackNeverSteps) {
  const Replay quiet = replay({0.075, 0.0, 0.0, {}}, 8.0);
  const Replay jittery = replay({0.075, 0.04, 0.0, {}}, 8.0);
  const Replay lossy = replay({0.075, 0.0, 0.2, {}}, 8.0);
  // Past the fastest arrival: about a period, and the jitter lately (the receiver's frames).
  EXPECT_LT(quiet.target_delays.back(), period + frame);
  EXPECT_GT(jittery.target_delays.back(), quiet.target_delays.back() + 0.02);
  EXPECT_LT(jittery.target_delays.back(), period + frame + 0.04 + 0.005);
  EXPECT_LT(lossy.target_delays.back(), quiet.target_delays.back() + 0.005);
  for (const Replay* r : {&quiet, &jittery, &lossy})
    for (std::size_t i = 1; i < r->frames.size(); ++i) {
      const double dt = r->frames[i].now - r->frames[i - 1].now;
      const double played = r->frames[i].played - r->frames[i - 1].played;
      ASSERT_GE(played, 0.89 * dt) << i;
      ASSERT_LE(played, 1.11 * dt) << i;
    }
}

TEST(RemoteMotion, WhenUpdatesStopItCarriesOnBrieflyHoldsThenCatchesUpWithoutAJump) {
  // Half a second of updates lost from 4 s on (updates 60..69).
  const Replay r = replay({0.075, 0.0, 0.0, {{60, 69}}}, 8.0);
  const double last_sent = 1.0 + 59 * period;
  Vec3 held{0};
  double held_from = 0;
  for (const auto& f : r.frames) {
    if (f.played < last_sent || f.played > last_sent + 0.45) continue;
    // Beyond the last pose it goes on for max_extrapolation at most, then stays.
    if (f.played > last_sent + RemoteMotion::max_extrapolation + 0.02) {
      if (held_from == 0) {
        held = f.shown;
        held_from = f.played;
      }
      EXPECT_LT(glm::length(f.shown - held), 1e-4f) << f.played;
    }
  }
  ASSERT_GT(held_from, 0);
  const Path path;
  EXPECT_LT(glm::length(held - path.at(last_sent)), 1.2f * 4.5f * float(RemoteMotion::max_extrapolation));
  // Then it catches up gliding: no step over three times a usual one, and on the path again.
  EXPECT_LT(r.worst_step_ratio(2.0), 3.0);
  const auto& end = r.frames.back();
  EXPECT_LT(glm::length(end.shown - end.truth), 0.05f);
}

TEST(RemoteMotion, AfterAPauseTheObjectHoldsUntilAPeriodBeforeItsNextPoseInsteadOfSliding) {
  RemoteMotion m({0, 0, 0}, identity_rotation(), period);
  m.add(1.0, {0, 0, 0}, identity_rotation());
  m.add(1.05, {0, 0, 0}, identity_rotation());  // at rest
  Vec3 p;
  Quat q;
  ASSERT_TRUE(m.sample(1.2, p, q));
  EXPECT_FALSE(m.sample(1.3, p, q));           // settled: left alone
  m.add(3.0, {1, 0, 0}, identity_rotation());  // two seconds later it had moved
  ASSERT_TRUE(m.sample(2.9, p, q));
  EXPECT_EQ(p.x, 0.0f);
  ASSERT_TRUE(m.sample(2.975, p, q));
  EXPECT_NEAR(p.x, 0.5f, 1e-4f);
  // A gap in the updates of a moving object is crossed as it came.
  RemoteMotion moving({0, 0, 0}, identity_rotation(), period);
  moving.add(1.0, {0, 0, 0}, identity_rotation());
  moving.add(1.05, {0.2f, 0, 0}, identity_rotation());
  moving.add(1.2, {0.8f, 0, 0}, identity_rotation());  // two lost between
  ASSERT_TRUE(moving.sample(1.125, p, q));
  EXPECT_NEAR(p.x, 0.5f, 1e-4f);
}

}  // namespace
}  // namespace bb::net_detail
