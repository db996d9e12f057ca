// docs/protocol.md against the codec: its message tables and its table of structs carried inside
// messages say, field by field, what the codec's tables hold (name, type, range, an enum's
// values), and name nothing the codec lacks; the drop reasons and the protocol version it gives
// are the code's.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/protocol/codec.hpp"
#include "platform/net/protocol/faults.hpp"
#include "platform/net/protocol/limits.hpp"
#include "tests/support/markdown_table.hpp"

namespace bb::net {
namespace {

std::string page() { return test::source_file("docs/protocol.md"); }

// Strips spaces only, not tabs or line ends. Text of nothing but spaces gives an empty string,
// which also keeps npos out of the length calculation.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

using test::table_after;

// "lo..hi" with numbers on both sides.
bool is_range(const std::string& s) {
  const auto dots = s.find("..");
  // A loose test by characters: at least one digit, and otherwise only minus signs and points. A
  // bound given as a word fails it, and the text then stays part of the type.
  auto number = [](const std::string& n) {
    return !n.empty() && n.find_first_not_of("-0123456789.") == std::string::npos &&
           n.find_first_of("0123456789") != std::string::npos;
  };
  return dots != std::string::npos && number(s.substr(0, dots)) && number(s.substr(dots + 2));
}

// A fields cell: "name: type lo..hi (note); a, b: type" in wire order.
std::vector<WireField> fields_of(const std::string& cell) {
  std::vector<WireField> out;
  if (cell == "—") return out;
  std::vector<std::string> entries;
  std::string entry;
  int depth = 0;
  for (char c : cell) {
    // Depth keeps a semicolon inside a note from ending the entry, so "a: enum 0..1 (x; y); b:
    // bool" gives two entries and not three.
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (c == ';' && depth == 0) {
      entries.push_back(trim(entry));
      entry.clear();
    } else {
      entry += c;
    }
  }
  // The last entry has no semicolon after it, so the loop leaves it here.
  entries.push_back(trim(entry));
  for (const std::string& e : entries) {
    const auto colon = e.find(": ");
    if (colon == std::string::npos) {
      // An entry that cannot be split is kept with the type "?" instead of being skipped, so it
      // still counts as a field and shows up in the failure message.
      out.push_back({e, "?", "", ""});
      continue;
    }
    std::string rest = e.substr(colon + 2), note;
    if (!rest.empty() && rest.back() == ')') {
      const auto open = rest.find(" (");
      if (open != std::string::npos) {
        // The 3 taken off are the space and the two parentheses. For "enum 0..1 (x; y)" the note
        // becomes "x; y" and the rest "enum 0..1".
        note = rest.substr(open + 2, rest.size() - open - 3);
        rest = rest.substr(0, open);
      }
    }
    WireField f{"", rest, "", ""};
    // Only the last word can be a range, and only if it looks like one; a type of several words
    // otherwise stays whole.
    const auto space = rest.rfind(' ');
    if (space != std::string::npos && is_range(rest.substr(space + 1)))
      f = {"", rest.substr(0, space), rest.substr(space + 1), ""};
    // Notes on other types are free remarks for the reader and are not compared with the codec.
    if (f.type == "enum") f.values = note;
    std::istringstream names(e.substr(0, colon));
    // Names before the colon share one type: "x, y: float" gives two fields that differ only in
    // name, as the codec lists them.
    for (std::string name; std::getline(names, name, ',');) {
      f.name = trim(name);
      out.push_back(f);
    }
  }
  return out;
}

// How the page should write a table's fields, for the failure message.
std::string cell_of(const std::vector<WireField>& fields) {
  std::string out;
  for (const WireField& f : fields) {
    out += (out.empty() ? "" : "; ") + f.name + ": " + f.type;
    if (!f.range.empty()) out += " " + f.range;
    if (!f.values.empty()) out += " (" + f.values + ")";
  }
  return out.empty() ? "—" : out;
}

// Order counts, since the fields are listed in wire order. The sizes are compared first so that
// the loop can index both lists.
bool same(const std::vector<WireField>& a, const std::vector<WireField>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].range != b[i].range || a[i].values != b[i].values)
      return false;
  return true;
}

TEST(ProtocolDoc, TheMessageAndStructTablesAreTheCodecs) {
  const std::string text = page();
  ASSERT_FALSE(text.empty()) << "docs/protocol.md not found";
  std::map<std::string, std::vector<WireField>> documented;  // "hello" or "vec3" -> its fields
  std::map<std::string, std::string> documented_as;          // message name -> "op 1" / "event 64"
  for (const auto& [heading, kind] : {std::pair{"## Operations", "op"}, std::pair{"## Events", "event"}})
    for (const auto& row : table_after(text, heading)) {
      ASSERT_GE(row.size(), 3u) << heading;
      // Keyed by name across all three tables, so a name that appears twice keeps only its last
      // row.
      documented[row[1]] = fields_of(row[2]);
      documented_as[row[1]] = std::string(kind) + " " + row[0];
    }
  for (const auto& row : table_after(text, "Structs carried inside messages")) {
    ASSERT_GE(row.size(), 2u);
    documented[row[0]] = fields_of(row[1]);
  }
  // Guards against a renamed heading or a changed table layout, which would otherwise show up as a
  // long list of lacking messages.
  ASSERT_GT(documented.size(), 30u) << "the page's tables were not found";

  std::set<std::string> in_codec;
  for (const WireTable& t : wire_tables()) {
    in_codec.insert(t.name);
    const std::string expected = cell_of(t.fields);
    const auto it = documented.find(t.name);
    if (it == documented.end()) {
      ADD_FAILURE() << "the page lacks " << t.name << ": " << expected;
      continue;
    }
    EXPECT_TRUE(same(it->second, t.fields))
        << t.name << " on the page: " << cell_of(it->second) << "\n  in the codec: " << expected;
    // A negative id marks a struct, which has no number on the wire and so must not appear among
    // the operations or events.
    if (t.id >= 0)
      EXPECT_EQ(documented_as[t.name], std::string(t.operation ? "op " : "event ") + std::to_string(t.id)) << t.name;
    else
      EXPECT_EQ(documented_as.count(t.name), 0u) << t.name << " is a struct, not a message";
  }
  // The other direction: the loop above finds what the page lacks, this one finds rows for things
  // the codec no longer holds.
  for (const auto& [name, fields] : documented)
    EXPECT_TRUE(in_codec.count(name)) << "the page names " << name << ", which the codec does not have";
}

TEST(ProtocolDoc, TheDropReasonsAndTheVersionAreTheCodes) {
  const std::string text = page();
  const auto start = text.find("## What the service does with a bad message");
  ASSERT_NE(start, std::string::npos);
  // If no further heading follows, find gives npos and substr stops at the end of the page.
  const std::string section = text.substr(start, text.find("\n## ", start + 1) - start);
  std::set<std::string> documented;  // every `word` of the section
  for (auto open = section.find('`'); open != std::string::npos; open = section.find('`', open + 1)) {
    const auto close = section.find('`', open + 1);
    if (close == std::string::npos) break;
    documented.insert(section.substr(open + 1, close - open - 1));
    // Continues after the closing backtick; otherwise it would be taken as the opening one of the
    // text between two words.
    open = close;
  }
  std::set<std::string> reasons;
  for (std::size_t f = 1; f < fault_count; ++f) reasons.insert(std::string(name_of(static_cast<Fault>(f))));
  // Sets must match both ways, so any other word in backticks within this section fails the test
  // as well.
  EXPECT_EQ(documented, reasons);

  const auto version = text.find("protocol must be ");
  ASSERT_NE(version, std::string::npos);
  // 17 is the length of the phrase searched for. stoi stops at the first character after the
  // number, so the sentence may go on.
  EXPECT_EQ(std::stoi(text.substr(version + 17)), protocol_version);
}

}  // namespace
}  // namespace bb::net
