/*
 * Passes whichever alternative a value holds to str() for its text.
 */
#include "platform/core/value.hpp"

#include "platform/core/log.hpp"

namespace bb {

std::string to_text(const Value& v) {
  return std::visit([](const auto& x) { return str(x); }, v);
}

}  // namespace bb
