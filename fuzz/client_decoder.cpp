// Fuzz target: the client's decoder of service events. Every decoded event must encode again and
// decode to itself; nothing may read out of bounds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/net/protocol/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> rest(data, size);
  while (!rest.empty()) {
    bb::net::Event event;
    if (bb::net::decode_event(rest, event) != bb::net::Fault::none) continue;
    std::vector<std::uint8_t> again;
    if (!bb::net::encode(event, again)) __builtin_trap();
    std::span<const std::uint8_t> view(again);
    bb::net::Event round;
    if (bb::net::decode_event(view, round) != bb::net::Fault::none || !(round == event)) __builtin_trap();
  }
  return 0;
}
