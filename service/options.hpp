#pragma once
// The options of boxbots-server, one row each: the name the command line takes, the ServiceConfig
// member it sets (its default is that member's), its range and what it means. The command line
// and its --help are made from these rows (service/main.cpp), config_error holds every
// ServiceConfig to their ranges (the game's embedded service too, whatever set it up), and a
// test holds README.md, docs/deploy.md and the man page to them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "service/config.hpp"

namespace bb::service {

// What an option sets. std::monostate: main reads the value itself (a file to read, say).
using OptionField =
    std::variant<std::monostate, std::uint16_t ServiceConfig::*, int ServiceConfig::*, std::size_t ServiceConfig::*,
                 double ServiceConfig::*, std::string ServiceConfig::*, std::vector<std::string> ServiceConfig::*>;

struct ServerOption {
  std::string_view name;        // "port", given as --port
  std::string_view value_name;  // how --help and the docs write its value: "N", "S", "ADDR"
  OptionField field;
  // Numbers: the values taken, min..max (integers for whole-number fields). Text: its length in
  // characters, min..max; max 0: any text.
  double min = 0;
  double max = 0;
  // One more number taken outside min..max, and what it means ("0: none").
  std::optional<double> off = {};
  std::string_view meaning;
  // Set when the default follows other options; said in these words instead of a value.
  std::string_view default_note = {};

  bool is_number() const;
  bool is_whole_number() const;
};

std::span<const ServerOption> server_options();
const ServerOption* find_server_option(std::string_view name);

// The default as the docs write it: "5055", "0.0.0.0", the note, or "" when there is none.
std::string default_text(const ServerOption& option);
// The range as the docs write it: "0..65535", "0, or 0.1..86400", "1..16 characters"; "" for
// none.
std::string range_text(const ServerOption& option);

// Why `value` is not one the option takes, or nothing when it is. The command line checks each
// value as it reads it with this, and config_error each field of a finished ServiceConfig.
std::optional<std::string> value_error(const ServerOption& option, double value);
std::optional<std::string> value_error(const ServerOption& option, const ServiceConfig& config);

}  // namespace bb::service
