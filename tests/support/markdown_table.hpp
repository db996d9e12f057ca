#pragma once
// The tables of a Markdown page, for the tests that hold a page to the code's tables.

#include <filesystem>
#include <string>
#include <vector>

namespace bb::test {

// The whole text of a file of the source tree ("README.md", "docs/deploy.md"); "" when missing.
std::string source_file(const std::filesystem::path& relative);

// The cells of a table row, trimmed ("| a | b \| c |" is "a", "b | c").
std::vector<std::string> table_cells(const std::string& line);

// The rows of the first table after the first line that starts with `heading`, its header row
// and rule left out; empty when there is none.
std::vector<std::vector<std::string>> table_after(const std::string& text, const std::string& heading);

// `cell` without its Markdown code marks (`--port N` is --port N).
std::string plain_cell(const std::string& cell);

}  // namespace bb::test
