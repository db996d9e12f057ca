/*
 * Turns a flat list of lives into per-design statistics and a text report. `summarise` groups the
 * lives under a sort key that also fixes the row order, then reduces each group's samples to a
 * mean and margin. `format_table` prints those rows, picks the starter and the bots out of them
 * again, and compares the starter's means with the quartiles of the bots' means. The functions
 * share no state.
 */
#include "tools/balance/design_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace boxbots::balance {

namespace {

// Two-sided 95 % point of the standard normal distribution.
constexpr double z95 = 1.959964;

Estimate estimate(const std::vector<double>& xs) {
  Estimate e;
  if (xs.empty()) return e;
  double sum = 0.0;
  for (double x : xs) sum += x;
  e.mean = sum / static_cast<double>(xs.size());
  if (xs.size() < 2) return e;
  double squares = 0.0;
  for (double x : xs) squares += (x - e.mean) * (x - e.mean);
  const double n = static_cast<double>(xs.size());
  // Sample variance (divided by n - 1) over n, then the root: the standard error. For {0, 2} the
  // mean is 1, the squares sum to 2, the root is 1 and the margin about 1.96.
  e.margin = z95 * std::sqrt(squares / (n - 1.0) / n);
  return e;
}

// The starter first, then "Car/car<N>" by N, anything else after by name.
std::pair<long, std::string> order_of(const std::string& design) {
  // Parsed numbers hold digits only and so are never negative; -1 sorts ahead of them all.
  if (design == starter) return {-1, design};
  constexpr std::string_view prefix = "Car/car";
  if (design.rfind(prefix, 0) == 0) {
    const std::string number = design.substr(prefix.size());
    // Digits only, since std::stol would throw on an empty or non-numeric tail. Comparing numbers
    // puts "Car/car9" before "Car/car10", which order by name would reverse.
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
      return {std::stol(number), design};
  }
  return {1L << 30, design};
}

std::string fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string with_margin(const Estimate& e, int decimals) {
  return fixed(e.mean, decimals) + " ± " + fixed(e.margin, decimals);
}

}  // namespace

std::vector<DesignRow> summarise(const std::vector<Life>& lives) {
  struct Samples {
    DesignRow row;
    std::vector<double> kills, score, seconds;
  };
  std::map<std::pair<long, std::string>, Samples> by_design;
  for (const Life& life : lives) {
    // The name is part of the key, so two designs with an equal number still get separate rows.
    Samples& s = by_design[order_of(life.design)];
    s.row.design = life.design;
    // Lives of one design may differ in cost; the row shows the highest.
    s.row.cost = std::max(s.row.cost, life.cost);
    ++s.row.lives;
    s.row.kills += life.kills;
    s.row.deaths += life.died ? 1 : 0;
    s.kills.push_back(life.kills);
    s.score.push_back(life.score);
    s.seconds.push_back(life.seconds);
  }
  std::vector<DesignRow> rows;
  // The map iterates in key order, so the rows need no sort of their own.
  for (auto& [order, s] : by_design) {
    s.row.kills_per_life = estimate(s.kills);
    s.row.score_per_life = estimate(s.score);
    s.row.seconds_alive = estimate(s.seconds);
    rows.push_back(s.row);
  }
  return rows;
}

Range middle_half(std::vector<double> values) {
  // Must come first: size() - 1 below would wrap around on an empty set.
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  auto quantile = [&](double q) {
    // A fractional index into the sorted values. For {1, 2, 3, 4} and q = 0.25 it is 0.75, giving
    // 1 + 0.75 * (2 - 1) = 1.75.
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    // Held to the last index, so a single value is its own quartile.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
  };
  return {quantile(0.25), quantile(0.75)};
}

std::vector<DesignRow> bot_rows(const std::vector<DesignRow>& rows) {
  std::vector<DesignRow> bots;
  for (const DesignRow& r : rows)
    if (r.design != starter) bots.push_back(r);
  return bots;
}

std::optional<DesignRow> starter_row(const std::vector<DesignRow>& rows) {
  for (const DesignRow& r : rows)
    if (r.design == starter) return r;
  return std::nullopt;
}

std::string format_table(const std::vector<DesignRow>& rows) {
  std::string out =
      "| design | cost | lives | kills | deaths | kills / life | score / life | time alive s |\n"
      "|---|---|---|---|---|---|---|---|\n";
  for (const DesignRow& r : rows)
    out += "| " + r.design + " | " + std::to_string(r.cost) + " | " + std::to_string(r.lives) + " | " +
           std::to_string(r.kills) + " | " + std::to_string(r.deaths) + " | " + with_margin(r.kills_per_life, 2) +
           " | " + with_margin(r.score_per_life, 1) + " | " + with_margin(r.seconds_alive, 0) + " |\n";

  const std::optional<DesignRow> me = starter_row(rows);
  const std::vector<DesignRow> bots = bot_rows(rows);
  // Without both a starter and a bot there is nothing to compare, and the table stands alone.
  if (!me || bots.empty()) return out;
  // Kills and score per life are the lab's claim (the starter in the bots' middle half); the time
  // alive is shown for reading.
  auto standing = [&](const char* what, auto value, bool claimed) {
    std::vector<double> values;
    int above = 0;
    for (const DesignRow& b : bots) {
      values.push_back(value(b));
      above += value(b) > value(*me) ? 1 : 0;
    }
    const Range mid = middle_half(values);
    // Values are printed to two decimals but compared unrounded, so a mean that reads the same as
    // a bound can still be marked OUTSIDE.
    return std::string(what) + ": starter " + fixed(value(*me), 2) + ", bot designs' middle half " + fixed(mid.low, 2) +
           " .. " + fixed(mid.high, 2) + ", " + std::to_string(above) + " of " + std::to_string(bots.size()) +
           " bot designs above it" + (claimed && !mid.holds(value(*me)) ? "  (OUTSIDE)" : "") + "\n";
  };
  out += "\n";
  out += standing(
      "kills per life", [](const DesignRow& r) { return r.kills_per_life.mean; }, true);
  out += standing(
      "score per life", [](const DesignRow& r) { return r.score_per_life.mean; }, true);
  out += standing(
      "time alive", [](const DesignRow& r) { return r.seconds_alive.mean; }, false);
  return out;
}

}  // namespace boxbots::balance
