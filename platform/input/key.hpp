#pragma once
// Keyboard keys by their meaning on a US layout (the key that types "f" is Key::f), so that game
// code names keys without reaching the window library.

#include <cstdint>

namespace bb {

enum class Key : std::uint8_t {
  unknown,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
  up, down, left, right,
  space, enter, escape, backspace, delete_key, tab, home, end, page_up, page_down, insert,
  left_ctrl, right_ctrl, left_shift, right_shift, left_alt, right_alt,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  count_  // number of keys; not a key
};

inline constexpr std::size_t key_count = static_cast<std::size_t>(Key::count_);

}  // namespace bb
