/*
 * Keeps a ranked score table on screen, a short list and a full panel, by rebuilding both at a
 * fixed period instead of reacting to score changes. A routine started with the component calls
 * refresh(), which collects network players and computer-controlled robots, sorts them and hands
 * them to show_ranked(). Outside a room the first row carries the connection state instead. The
 * full panel's visibility is handled apart from this, every frame.
 */
#include "lobby/table.hpp"

#include <algorithm>

#include "match/player_control.hpp"
#include "platform/input/input.hpp"
#include "platform/net/network_client.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(Table);

void Table::describe(bb::Describe<Table>& d) {
  d.field("info_player_obj", &Table::info_player_obj)
      .field("top", &Table::top)
      .field("row_color", &Table::row_color)
      .field("local_color", &Table::local_color)
      .field("full_panel", &Table::full_panel)
      .field("full_rows", &Table::full_rows)
      .field("txt_rank", &Table::txt_rank)
      .method("Load_Score", &Table::Load_Score)
      .method("Btn_Table", &Table::Btn_Table);
}

namespace {

bb::Text* text_of(const bb::Ref<bb::SceneObject>& row) { return row ? row->get_component<bb::Text>() : nullptr; }

// A missing row, or one without a Text, is skipped, so callers need not check.
void set_row(const bb::Ref<bb::SceneObject>& row, const std::string& text, bb::Color color) {
  if (bb::Text* t = text_of(row)) {
    t->text = text;
    t->color = color;
  }
}

// The label is "{0} {1}" of the empty text and the name.
std::string label(const std::string& name) { return bb::str("", " ", name); }

std::string row_text(const Table_score& e) { return bb::str(e.info_player, " - ", e.score); }

}  // namespace

// Started by name, the one describe() registers for the method.
void Table::start() { start_routine("Load_Score"); }

void Table::update() {
  if (!full_panel) return;
  // The action, not a fixed key: the player may have bound it elsewhere, and a controller's Back
  // button holds it too.
  const bool shown = panel_pinned_ || bb::input().action("scoreboard");
  if (full_panel->active_self() != shown) full_panel->set_active(shown);
}

void Table::Btn_Table() { panel_pinned_ = !panel_pinned_; }

bb::Routine Table::Load_Score() {
  for (;;) {
    // Refreshing before the wait fills the table at once instead of one period later.
    refresh();
    co_await bb::wait_seconds(refresh_period);
  }
}

std::vector<Table_score> Table::ranked_entries() {
  std::vector<Table_score> entries;
  bb::NetworkClient* client = bb::NetworkClient::current_or_null();
  if (!client) return entries;
  // A player who has no "score" property yet is listed with 0.
  for (const bb::NetworkPlayer& p : client->players())
    entries.push_back({label(p.nickname), p.property("score").value_or(0), p.is_local});
  for (bb::SceneObject* robot : bb::find_all_with_tag("Player")) {
    const auto* control = robot->get_component<Player_Control>();
    // Only robots with `ai` set are added here; the others are passed over.
    if (control && control->ai) entries.push_back({label(control->shown_name()), control->player_score, false});
  }
  // Equal scores keep their collected order, players ahead of robots, so ties do not swap rows
  // through the sort.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Table_score& a, const Table_score& b) { return a.score > b.score; });
  return entries;
}

void Table::refresh() {
  bb::NetworkClient* client = bb::NetworkClient::current_or_null();
  if (client && client->in_room()) {
    show_ranked(ranked_entries());
    return;
  }
  if (!info_player_obj.empty())
    set_row(info_player_obj.front(), std::string(client ? client->state_name() : "Disconnected"), row_color);
}

void Table::show_ranked(const std::vector<Table_score>& entries) {
  std::size_t written = 0;
  // A negative `top` becomes 0 before the cast; as an unsigned number -1 would be huge and lift
  // the limit.
  const auto limit = static_cast<std::size_t>(std::max<std::int32_t>(top, 0));
  for (; written < entries.size() && written < limit && written < info_player_obj.size(); ++written) {
    const Table_score& e = entries[written];
    set_row(info_player_obj[written], row_text(e), e.local ? local_color : row_color);
  }
  // Rows past the last one written are blanked, or they would keep names from a longer list. With
  // 5 entries, top 3 and 4 rows, row index 3 is cleared.
  for (std::size_t i = written; i < info_player_obj.size(); ++i) set_row(info_player_obj[i], "", row_color);

  // The full panel ignores `top`; only its number of rows limits it.
  for (std::size_t i = 0; i < full_rows.size(); ++i) {
    if (i >= entries.size()) {
      set_row(full_rows[i], "", row_color);
      continue;
    }
    const Table_score& e = entries[i];
    set_row(full_rows[i], bb::str(i + 1, ".", row_text(e)), e.local ? local_color : row_color);
  }

  if (bb::Text* rank = text_of(txt_rank)) {
    const auto mine = std::find_if(entries.begin(), entries.end(), [](const Table_score& e) { return e.local; });
    // The rank is the place in the sorted list, so index 2 of 6 entries reads "#3 of 6", and tied
    // players get different ranks.
    rank->text = mine == entries.end() ? std::string()
                                       : bb::str("#", mine - entries.begin() + 1, " of ", entries.size());
  }
}

}  // namespace boxbots
