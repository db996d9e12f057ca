#pragma once
// Named layers (at most 16), read from assets/layers.json.

#include <string>
#include <string_view>

namespace bb {

inline constexpr int max_layers = 16;

// Index of a layer name, or -1 when there is no such layer.
int layer_index(std::string_view name);
// Name of a layer index; empty for an unnamed index.
const std::string& layer_name(int index);
// Bit mask of the named layers (unknown names are ignored).
unsigned layer_mask(std::initializer_list<std::string_view> names);

}  // namespace bb
