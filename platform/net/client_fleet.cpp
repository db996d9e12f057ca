// Moves between the service processes of a region: a random join answered by a redirect is
// followed by reconnecting there and joining the named room, with a way back home.

#include "platform/core/log.hpp"
#include "platform/net/client_impl.hpp"

namespace bb {

void NetworkClient::Impl::begin_move(std::string address, std::string room_name, bool home) {
  move = Move{std::move(address), std::move(room_name), home};
  inbox.clear();
  reliable_out.assign(1, {});
  std::string error;
  if (!open_link(move->address, error)) move_failed(error);
}

void NetworkClient::Impl::move_failed(std::string_view why) {
  const Move failed = *move;
  move.reset();
  if (!failed.home && !home_address.empty()) {
    log_warn(str("network: cannot reach ", failed.address, " (", why, "); back to ", home_address));
    moves = max_moves;  // no more redirects for this join: open a room at home if need be
    begin_move(home_address, "", true);
    return;
  }
  log_warn(str("network: cannot reach ", failed.address, " (", why, ")"));
  end_connection(DisconnectCause::connection_lost, true);
}

void NetworkClient::Impl::on(const net::Redirect& m) {
  if (state != ConnectionState::joining_room || pending_join != JoinKind::random) return;
  if (moves >= max_moves) {
    log_warn(str("network: not following a redirect to ", m.address, " after ", max_moves, " moves"));
    return on(net::JoinFailed{net::JoinFailCause::no_match_found});
  }
  ++moves;
  log_info(
      str("network: moving to ", m.address, m.room.empty() ? std::string(" to open a room") : str(" room ", m.room)));
  begin_move(m.address, m.room, false);
}

}  // namespace bb
