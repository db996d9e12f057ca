#pragma once
// The network module: the game's client of the room relay service. A NetworkClient subsystem per
// engine connects to a region, joins the default lobby, finds or creates rooms and keeps the
// room's players; networked objects carry a NetworkView (id, owner, creation data, remote calls)
// and exchange state streams and their transforms at a fixed send rate. Game components receive
// events by implementing NetworkCallbacks (room) and NetworkObjectCallbacks (their object).

#include "platform/net/connection_state.hpp"
#include "platform/net/network_callbacks.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_player.hpp"
#include "platform/net/network_view.hpp"
#include "platform/net/state_stream.hpp"
