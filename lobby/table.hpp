#pragma once
// Table: the match scene's scoreboard. Every 3 s it gathers one entry per player of the room
// (nickname and "score" property, 0 when unset) and one per bot present (its controller's
// player_name and player_score), ranks them by score, highest first (a stable order: players
// before bots, each in their source order), and writes up to `top` of them into the rows as
// " name - score". Rows past the last written one are emptied. Out of a room only the first row
// changes: it names the client's connection state.
//
// Beside that: a bot's name is marked as a bot (Player_Control::shown_name); the local player's
// row is drawn in `local_color` (the others in `row_color`); the optional `full_rows` under
// `full_panel` list every entry with its rank, shown while the "scoreboard" action is held (Tab
// unless rebound, a controller's Back) or after the panel's button toggles it; the optional
// `txt_rank` shows the local player's rank ("#2 of 7").

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/core.hpp"

namespace bb {
class Text;
}  // namespace bb

namespace boxbots {

// One ranked entry.
struct Table_score {
  std::string info_player;  // label: a space, then the name
  std::int32_t score = 0;
  bool local = false;  // the local player's entry
};

class Table : public bb::Component {
  BB_COMPONENT(Table)

 public:
  static constexpr float refresh_period = 3.0f;  // seconds

  static void describe(bb::Describe<Table>& d);

  std::vector<bb::Ref<bb::SceneObject>> info_player_obj;  // rows, top first; each carries a Text
  std::int32_t top = 0;                                   // most rows filled

  bb::Color row_color{1.0f, 1.0f, 1.0f, 0.9f};
  bb::Color local_color{1.0f, 0.85f, 0.3f, 1.0f};
  bb::Ref<bb::SceneObject> full_panel;              // the fuller table; may be absent
  std::vector<bb::Ref<bb::SceneObject>> full_rows;  // its rows, each with a Text
  bb::Ref<bb::SceneObject> txt_rank;                // HUD text for the local player's rank; may be absent

  // The endless refresh, started by name when the scoreboard starts.
  bb::Routine Load_Score();
  // Shows or hides the fuller table (its button).
  void Btn_Table();

  // The current entries, ranked.
  static std::vector<Table_score> ranked_entries();

  void start() override;
  void update() override;

 private:
  void refresh();
  void show_ranked(const std::vector<Table_score>& entries);
  bool panel_pinned_ = false;  // toggled open by the button
};

}  // namespace boxbots
