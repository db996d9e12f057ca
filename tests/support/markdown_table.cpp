#include "tests/support/markdown_table.hpp"

#include <fstream>
#include <sstream>

namespace bb::test {

namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string source_file(const std::filesystem::path& relative) {
  std::ifstream in(std::filesystem::path(BB_SOURCE_DIR) / relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> table_cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      out.push_back(trim(cell));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return out;
}

std::vector<std::vector<std::string>> table_after(const std::string& text, const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  bool found = false, in_table = false;
  while (std::getline(lines, line)) {
    if (!found) {
      found = line.rfind(heading, 0) == 0;
      continue;
    }
    const bool row = !line.empty() && line[0] == '|';
    if (!row && in_table) break;
    if (!row) continue;
    if (!in_table) {
      in_table = true;  // the header
      continue;
    }
    if (line.rfind("|---", 0) != 0) rows.push_back(table_cells(line));
  }
  return rows;
}

std::string plain_cell(const std::string& cell) {
  std::string out;
  for (char c : cell)
    if (c != '`') out += c;
  return out;
}

}  // namespace bb::test
