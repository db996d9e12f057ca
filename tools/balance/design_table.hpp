#pragma once
// The balance lab's figures per design: lives, kills, deaths and, per life, kills, score and time
// alive, each a mean with its 95 % confidence interval (a normal approximation over the
// design's lives). Per life, because the player's robot is made again after each death and so
// lives many times in one match while a bot lives once.

#include <optional>
#include <string>
#include <vector>

#include "tools/balance/life.hpp"

namespace boxbots::balance {

struct Estimate {
  double mean = 0.0;
  double margin = 0.0;  // half the 95 % interval; 0 with fewer than two lives
};

struct DesignRow {
  std::string design;
  int cost = 0;
  int lives = 0;
  int kills = 0;
  int deaths = 0;
  Estimate kills_per_life;
  Estimate score_per_life;
  Estimate seconds_alive;
};

// One row per design seen: the starter first, then the bot designs by number.
std::vector<DesignRow> summarise(const std::vector<Life>& lives);

// The middle half of a set of values: from its lower to its upper quartile (linear
// interpolation between order statistics). Both 0 for an empty set.
struct Range {
  double low = 0.0;
  double high = 0.0;
  bool holds(double v) const { return v >= low && v <= high; }
};
Range middle_half(std::vector<double> values);

// The bot designs' rows only.
std::vector<DesignRow> bot_rows(const std::vector<DesignRow>& rows);
// The starter's row, when it lived.
std::optional<DesignRow> starter_row(const std::vector<DesignRow>& rows);

// A Markdown table of the rows, and under it where the starter stands among the bot designs.
std::string format_table(const std::vector<DesignRow>& rows);

}  // namespace boxbots::balance
