// The balance lab on the shipped content: its matches are reproducible from their seeds, its
// figures are what the game counted, and the starter robot holds the middle of the bot designs
// per life (the claim docs/content.md makes with a larger sample from scripts/balance).

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <tuple>

#include "platform/core/log.hpp"

#include "tools/balance/design_table.hpp"
#include "tools/balance/lab_match.hpp"

namespace boxbots::balance {
namespace {

auto key(const Life& l) { return std::tie(l.design, l.cost, l.kills, l.score, l.died, l.seconds); }

TEST(BalanceLab, AMatchIsTheSameEveryTimeFromItsSeed) {
  const MatchLives first = run_match({BB_ASSETS_DIR, 7, 40.0});
  const MatchLives again = run_match({BB_ASSETS_DIR, 7, 40.0});
  ASSERT_EQ(first.error, "");
  ASSERT_EQ(again.error, "");
  ASSERT_GT(first.lives.size(), 10u) << "the player's robot and the bots it brought in";
  ASSERT_EQ(first.lives.size(), again.lives.size());
  for (std::size_t i = 0; i < first.lives.size(); ++i) EXPECT_EQ(key(first.lives[i]), key(again.lives[i])) << i;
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
      << starter->kills_per_life.mean << " kills per life, bots' middle half " << kill_range.low << ".." << kill_range.high;
  EXPECT_TRUE(score_range.holds(starter->score_per_life.mean))
      << starter->score_per_life.mean << " score per life, bots' middle half " << score_range.low << ".." << score_range.high;
}

}  // namespace
}  // namespace boxbots::balance
