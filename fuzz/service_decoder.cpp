// Fuzz target: the service's decoder of client operations. Every decoded operation must encode
// again and decode to itself; nothing may read out of bounds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/net/protocol/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> rest(data, size);
  while (!rest.empty()) {
    bb::net::Operation op;
    if (bb::net::decode_operation(rest, op) != bb::net::Fault::none) continue;
    std::vector<std::uint8_t> again;
    if (!bb::net::encode(op, again)) __builtin_trap();
    std::span<const std::uint8_t> view(again);
    bb::net::Operation round;
    if (bb::net::decode_operation(view, round) != bb::net::Fault::none || !(round == op)) __builtin_trap();
  }
  return 0;
}
