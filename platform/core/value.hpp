#pragma once
// A small tagged value: the argument type of methods called by name (timers, buttons, remote
// calls) and the element type of networked creation data.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace bb {

using Value = std::variant<std::int32_t, float, bool, std::string>;
using ValueList = std::vector<Value>;

// Text form of a value, as a label would show it ("12", "0.5", "true", the string itself).
std::string to_text(const Value& v);

}  // namespace bb
