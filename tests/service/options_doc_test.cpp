// The server's table of options against the pages that show it: README.md's table lists every
// option with its default and range and nothing else; the man page gives each option an entry
// with the same default and range; docs/deploy.md names only options that exist, and a default
// it gives in passing ("`--max-pending-per-address` (8)") is the table's.

#include "service/options.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "tests/support/markdown_table.hpp"

namespace bb::service {
namespace {

struct Named {
  std::string name;  // "ws-cert"
  std::size_t end;   // where the name ends in the text
};

// The options a text names after `lead`: "`--ws-cert FILE`, `--ws-key FILE`" names ws-cert and
// ws-key after "`--".
std::vector<Named> options_named(const std::string& text, const std::string& lead = "--") {
  std::vector<Named> out;
  for (auto at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    std::size_t end = at + lead.size();
    if (end >= text.size() || text[end] < 'a' || text[end] > 'z' || (at > 0 && text[at - 1] == '-')) continue;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
    out.push_back({text.substr(at + lead.size(), end - at - lead.size()), end});
  }
  return out;
}

// The number right after `text`[at] when it reads "` (8)", "` (2 s)" or "` seconds (30 by default)".
std::string default_in_passing(const std::string& text, std::size_t at) {
  for (const std::string lead : {"` (", "` seconds ("}) {
    if (text.compare(at, lead.size(), lead) != 0) continue;
    const std::size_t from = at + lead.size();
    std::size_t end = from;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == '-'))
      ++end;
    if (end == from) return {};
    for (const std::string close : {")", " s)", " by default)"})
      if (text.compare(end, close.size(), close) == 0) return text.substr(from, end - from);
  }
  return {};
}

const std::set<std::string> program_options = {"help", "version"};  // CLI11's own, not the table's

TEST(ServerOptionsDoc, TheReadmeTableListsEveryOptionWithItsDefaultAndRange) {
  const auto rows = test::table_after(test::source_file("README.md"), "## Hosting a server");
  ASSERT_FALSE(rows.empty()) << "README.md has no table of options under \"Hosting a server\"";
  std::map<std::string, std::vector<std::string>> documented;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u) << row[0] << ": | Option | Default | Range | Meaning |";
    for (const Named& o : options_named(row[0], "`--")) documented[o.name] = row;
  }
  for (const ServerOption& option : server_options()) {
    const std::string name(option.name);
    const auto it = documented.find(name);
    if (it == documented.end()) {
      ADD_FAILURE() << "README.md lacks --" << name << " | " << default_text(option) << " | " << range_text(option);
      continue;
    }
    EXPECT_EQ(test::plain_cell(it->second[1]), default_text(option)) << "--" << name << "'s default";
    EXPECT_EQ(it->second[2], range_text(option)) << "--" << name << "'s range";
    documented.erase(it);
  }
  for (const auto& [name, row] : documented)
    EXPECT_TRUE(program_options.count(name)) << "README.md lists --" << name << ", which the server does not take";
}

TEST(ServerOptionsDoc, TheManPageGivesEachOptionItsDefaultAndRange) {
  std::string page = test::source_file("packaging/man/boxbots-server.6.in");
  ASSERT_FALSE(page.empty());
  for (const std::string mark : {"\\-", "\\fB", "\\fR", "\\fI"})
    for (auto at = page.find(mark); at != std::string::npos; at = page.find(mark, at))
      page.replace(at, mark.size(), mark == "\\-" ? "-" : "");
  const auto section = page.find(".SH OPTIONS");
  ASSERT_NE(section, std::string::npos);
  const std::string options = page.substr(section, page.find(".SH ", section + 1) - section);
  std::map<std::string, std::string> entries;  // option name -> the entry's text
  for (auto at = options.find(".TP\n"); at != std::string::npos;) {
    const auto next = options.find(".TP\n", at + 4);
    const std::string entry = options.substr(at + 4, next == std::string::npos ? std::string::npos : next - at - 4);
    const std::string head = entry.substr(0, entry.find('\n'));
    for (const Named& o : options_named(head)) entries[o.name] = entry;
    at = next;
  }
  for (const ServerOption& option : server_options()) {
    const std::string name(option.name);
    const auto it = entries.find(name);
    if (it == entries.end()) {
      ADD_FAILURE() << "the man page has no entry for --" << name;
      continue;
    }
    std::string text = it->second;
    for (char& c : text)
      if (c == '\n') c = ' ';
    if (option.default_note.empty() && !default_text(option).empty()) {
      EXPECT_NE(text.find("Default: " + default_text(option) + "."), std::string::npos)
          << "--" << name << ": the man page should say \"Default: " << default_text(option) << ".\"\n"
          << text;
    }
    if (!range_text(option).empty()) {
      const std::string range = "(" + range_text(option);
      EXPECT_TRUE(text.find(range + ")") != std::string::npos || text.find(range + ";") != std::string::npos)
          << "--" << name << ": the man page should give the range (" << range_text(option) << ")\n"
          << text;
    }
    entries.erase(it);
  }
  for (const auto& [name, entry] : entries)
    EXPECT_TRUE(program_options.count(name)) << "the man page has --" << name << ", which the server does not take";
}

TEST(ServerOptionsDoc, TheDeployPageNamesOnlyOptionsThatExistWithTheirDefaults) {
  const std::string page = test::source_file("docs/deploy.md");
  ASSERT_FALSE(page.empty());
  // What the page also runs: the game (--server), Redis and the project's scripts.
  const std::set<std::string> other_programs = {"server", "requirepass", "save", "check"};
  int defaults = 0;
  for (const Named& o : options_named(page)) {
    const ServerOption* option = find_server_option(o.name);
    EXPECT_TRUE(option || other_programs.count(o.name)) << "docs/deploy.md names --" << o.name;
    const std::string given = default_in_passing(page, o.end);
    if (!option || given.empty()) continue;
    EXPECT_EQ(given, default_text(*option)) << "docs/deploy.md gives --" << o.name << " the default " << given;
    ++defaults;
  }
  EXPECT_GE(defaults, 4) << "the defaults the page gives in passing were not found";
}

}  // namespace
}  // namespace bb::service
