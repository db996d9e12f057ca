// The game's table of settings against the page that shows it to players: README.md lists every
// row (key, type, default, range) and nothing else, and no two rows share a key.

#include "design/settings_keys.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

#include "tests/support/markdown_table.hpp"

namespace boxbots {
namespace {

// How the README writes a row: | `key` | type | default | range | meaning |
std::string row_line(const bb::SettingText& s) {
  return "| `" + s.key + "` | " + s.type + " | " + (s.fallback.empty() ? "" : "`" + s.fallback + "`") + " | " +
         s.range + " | " + s.meaning + " |";
}

TEST(SettingsTable, TheReadmeListsEveryRowWithItsTypeDefaultAndRange) {
  const auto page = bb::test::table_after(bb::test::source_file("README.md"), "## Where data lives");
  ASSERT_FALSE(page.empty()) << "README.md has no table of settings under \"Where data lives\"";
  std::map<std::string, std::vector<std::string>> documented;
  for (const auto& row : page) {
    ASSERT_GE(row.size(), 4u);
    documented[bb::test::plain_cell(row[0])] = row;
  }
  std::string expected_table;
  std::set<std::string> keys;
  for (const bb::SettingRow& row : settings_keys::table()) {
    const bb::SettingText s = bb::describe(row);
    expected_table += row_line(s) + "\n";
    EXPECT_TRUE(keys.insert(s.key).second) << "two rows keep " << s.key;
    const auto it = documented.find(s.key);
    if (it == documented.end()) {
      ADD_FAILURE() << "README.md lacks the setting " << s.key;
      continue;
    }
    EXPECT_EQ(it->second[1], s.type) << s.key;
    EXPECT_EQ(bb::test::plain_cell(it->second[2]), s.fallback) << s.key << "'s default";
    EXPECT_EQ(it->second[3], s.range) << s.key << "'s range";
    documented.erase(it);
  }
  for (const auto& [key, row] : documented)
    ADD_FAILURE() << "README.md lists " << key << ", which the game does not keep";
  if (HasFailure()) std::cout << "The rows as the code has them:\n" << expected_table;
}

}  // namespace
}  // namespace boxbots
