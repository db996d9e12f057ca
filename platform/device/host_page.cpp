/*
 * Records the requested call as one log line and does nothing else.
 */
#include "platform/device/host_page.hpp"

#include "platform/core/log.hpp"

namespace bb {

void call_host_page(std::string_view function, std::string_view argument) {
  log_info(str("host page: ", function, "(\"", argument, "\")"));
}

}  // namespace bb
