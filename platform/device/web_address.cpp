/*
 * Judges an address by its text alone: length and characters first, then the scheme, then whether
 * a host is present.
 */
#include "platform/device/web_address.hpp"

#include <algorithm>
#include <cctype>

namespace bb {
namespace {
constexpr std::size_t max_url_length = 2048;

// Only s is lowered, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char p, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == p;
         });
}
}  // namespace

bool is_web_address(std::string_view url) {
  if (url.size() > max_url_length) return false;
  if (!std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7f; })) return false;
  std::string_view rest;
  if (starts_with_nocase(url, "https://"))
    rest = url.substr(8);
  else if (starts_with_nocase(url, "http://"))
    rest = url.substr(7);
  else
    return false;
  // Cut here first, so an @ in the path or query is not taken for user info.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::string_view host = authority.substr(
      authority.find('@') == std::string_view::npos ? 0 : authority.find('@') + 1);
  // A leading colon is a port without a host, as in ":80".
  return !host.empty() && host.front() != ':';
}

}  // namespace bb
