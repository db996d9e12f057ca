// The balance lab on the shipped content: its matches are reproducible from their seeds (the
// whole state of the match, not only its figures), its figures are what the game counted, and
// the starter robot holds the middle of the bot designs per life (the claim docs/content.md makes
// with a larger sample from scripts/balance).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>

#include "match/player_control.hpp"
#include "match/scr_box.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/world.hpp"

#include "tools/balance/design_table.hpp"
#include "tools/balance/lab_match.hpp"

namespace boxbots::balance {
namespace {

auto key(const Life& l) { return std::tie(l.design, l.cost, l.kills, l.score, l.died, l.seconds); }

// FNV-1a over the exact bytes of what the match holds: a single bit of drift changes it.
struct StateHash {
  std::uint64_t value = 14695981039346656037ull;
  int robots = 0, parts = 0, items = 0;
  void bytes(const void* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) value = (value ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  }
  template <typename T>
  requires std::is_arithmetic_v<T>
  void add(T v) { bytes(&v, sizeof v); }
  void add(std::string_view s) {
    add(s.size());  // so that "ab" then "c" is not "a" then "bc"
    bytes(s.data(), s.size());
  }
  void place(const bb::Transform& t) {
    const bb::Vec3 p = t.position();
    const bb::Quat q = t.rotation();
    for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) add(f);
  }
};

// Every robot (its place, score, box points, kills, items taken) and every one of its parts (its
// place and hit points), every arena item and every shot in flight, in the scene's own order.
StateHash hash_of_match() {
  StateHash h;
  for (bb::SceneObject* root : bb::find_all_with_tag("Player")) {
    const auto* robot = root->get_component<Player_Control>();
    if (!robot) continue;
    ++h.robots;
    h.add(root->name());
    h.place(root->transform());
    for (std::int32_t v : {robot->player_score, robot->player_box, robot->kills, robot->items_taken}) h.add(v);
    for (const ScrBox* part : root->get_components_in_children<ScrBox>()) {
      ++h.parts;
      h.add(part->object().name());
      h.place(part->object().transform());
      h.add(part->hp);
    }
  }
  for (const char* tag : {"BoxI", "Amm"})
    for (bb::SceneObject* o : bb::find_all_with_tag(tag)) {
      h.items += tag[0] == 'B';
      h.add(o->name());
      h.place(o->transform());
    }
  return h;
}

struct Replay {
  MatchLives lives;
  StateHash state;
};

Replay play(std::uint64_t seed) {
  Replay r;
  r.lives = run_match({BB_ASSETS_DIR, seed, 40.0, [&r] { r.state = hash_of_match(); }});
  return r;
}

TEST(BalanceLab, AMatchIsTheSameEveryTimeFromItsSeed) {
  const Replay first = play(7);
  const Replay again = play(7);
  const Replay other = play(8);
  ASSERT_EQ(first.lives.error, "");
  ASSERT_EQ(again.lives.error, "");
  ASSERT_EQ(other.lives.error, "");
  ASSERT_GT(first.lives.lives.size(), 10u) << "the player's robot and the bots it brought in";
  ASSERT_EQ(first.lives.lives.size(), again.lives.lives.size());
  for (std::size_t i = 0; i < first.lives.lives.size(); ++i)
    EXPECT_EQ(key(first.lives.lives[i]), key(again.lives.lives[i])) << i;

  // The state at the last frame: the robots standing, their parts and the arena's items.
  EXPECT_GT(first.state.robots, 5);
  EXPECT_GT(first.state.parts, first.state.robots);
  EXPECT_GT(first.state.items, 0);
  EXPECT_EQ(first.state.value, again.state.value) << "the same seed drifted";
  EXPECT_NE(first.state.value, other.state.value) << "another seed played the same match";
}

TEST(BalanceLab, TheMiddleHalfRunsFromTheLowerToTheUpperQuartile) {
  struct Case {
    std::vector<double> values;
    double low, high;
  };
  for (const Case& c : {Case{{5, 1, 3, 2, 4}, 2, 4}, Case{{1, 2, 3, 4}, 1.75, 3.25}, Case{{7}, 7, 7}, Case{{}, 0, 0}}) {
    const Range r = middle_half(c.values);
    EXPECT_DOUBLE_EQ(r.low, c.low);
    EXPECT_DOUBLE_EQ(r.high, c.high);
  }
}

// Forty three-minute matches (180 s of game time takes about two seconds under the sanitizers):
// any forty consecutive seeds tried hold the claim, thirty not always.
TEST(BalanceLab, TheStarterLiesInTheMiddleHalfOfTheBotDesignsPerLife) {
  constexpr int seeds = 40;
  const int jobs = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
  bb::set_log_level(bb::LogLevel::warn);  // forty matches' joins and departures
  const std::vector<MatchLives> matches = run_matches(BB_ASSETS_DIR, 1, seeds, 180.0, jobs, {});
  bb::set_log_level(bb::LogLevel::info);
  std::vector<Life> lives;
  for (const MatchLives& m : matches) {
    EXPECT_EQ(m.error, "");
    lives.insert(lives.end(), m.lives.begin(), m.lives.end());
  }
  const std::vector<DesignRow> rows = summarise(lives);
  SCOPED_TRACE(format_table(rows));
  const std::optional<DesignRow> starter = starter_row(rows);
  const std::vector<DesignRow> bots = bot_rows(rows);
  ASSERT_TRUE(starter.has_value());
  ASSERT_EQ(bots.size(), 18u) << "every bot design was drawn";

  int kills = 0, deaths = 0;
  std::vector<double> kills_per_life, score_per_life;
  for (const DesignRow& b : bots) {
    kills_per_life.push_back(b.kills_per_life.mean);
    score_per_life.push_back(b.score_per_life.mean);
  }
  for (const DesignRow& r : rows) {
    EXPECT_GE(r.lives, 20) << r.design;
    kills += r.kills;
    deaths += r.deaths;
  }
  // Each kill is a death; a robot destroyed by a robot that died first credits nobody.
  EXPECT_LE(kills, deaths);
  EXPECT_GT(kills, deaths * 9 / 10);

  const Range kill_range = middle_half(kills_per_life);
  const Range score_range = middle_half(score_per_life);
  EXPECT_TRUE(kill_range.holds(starter->kills_per_life.mean))
      << starter->kills_per_life.mean << " kills per life, bots' middle half " << kill_range.low << ".."
      << kill_range.high;
  EXPECT_TRUE(score_range.holds(starter->score_per_life.mean))
      << starter->score_per_life.mean << " score per life, bots' middle half " << score_range.low << ".."
      << score_range.high;
}

}  // namespace
}  // namespace boxbots::balance
