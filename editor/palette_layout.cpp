/*
 * Lays its children out in a grid, row by row in child order, afresh every frame.
 */
#include "editor/palette_layout.hpp"

#include <algorithm>

#include "platform/ui/ui_rect.hpp"

namespace boxbots {

void PaletteLayout::late_update() {
  // At least one column, so the division and remainder below never have a zero divisor.
  const int per_row = std::max(1, columns);
  int n = 0;
  for (bb::Transform* child : transform().children()) {
    // Skipped children take no cell, so the rest close up.
    if (child->object().destroy_pending()) continue;
    auto* rect = child->object().get_component<bb::UiRect>();
    if (!rect) continue;
    rect->anchor_min = rect->anchor_max = bb::Vec2(0.0f, 0.0f);
    rect->pivot = bb::Vec2(0.0f, 0.0f);
    rect->size = cell;
    // With four columns, n = 5 lands in column 1 of row 1.
    rect->offset = bb::Vec2(static_cast<float>(n % per_row) * (cell.x + gap),
                            static_cast<float>(n / per_row) * (cell.y + gap));
    ++n;
  }
}

void PaletteLayout::describe(bb::Describe<PaletteLayout>& d) {
  d.field("columns", &PaletteLayout::columns).field("cell", &PaletteLayout::cell).field("gap", &PaletteLayout::gap);
}

BB_REGISTER_COMPONENT(PaletteLayout);

}  // namespace boxbots
