#pragma once
// The match controller of the match scene: turns the lobby's live connection into a place in a
// room, builds the local robot there from the stored design, and handles the ways out of a match
// (leaving the room, a lost connection) with the exit reward and the interstitial cadence.
//
// Room exits: every exit stores "pointmax" + 1 and "ads" + 1; the interstitial is shown when
// "ads" was a multiple of 3 and it has loaded (exits 1, 4, 7, ... of a launch, since the start
// screen zeroes "ads"). The lobby loads 2 s after the room is left, once however many exits
// come in that time; after PLAY AGAIN (Btn_Again) the match loads again instead, at once (once
// the interstitial, if this exit showed one, is closed).

#include <memory>
#include <string>

#include "platform/ads/interstitial_ad.hpp"
#include "platform/core/core.hpp"
#include "platform/net/network_callbacks.hpp"

namespace boxbots {

class ConnectAndJoinRandom : public bb::Component, public bb::NetworkCallbacks {
  BB_COMPONENT(ConnectAndJoinRandom)
 public:
  static constexpr int max_players = 15;

  // The template robot: direct children named after part templates, placed as on the default
  // robot. Built when no design is stored.
  bb::Ref<bb::Transform> car1;
  std::shared_ptr<bb::InterstitialAd> interstitial;
  // The local robot, once the room is joined.
  bb::Ref<bb::Transform> hero;

  // The controller of the loaded match scene, if any.
  static ConnectAndJoinRandom* In();

  void Btn_Exit();
  // Leaves the room, as Btn_Exit does (the exit counts), and joins a new match at once.
  void Btn_Again();
  void exitgmae();
  void goto_RmExit();
  void AdsShow();
  // Replaces the local robot's blocks (those here go at the end of the frame) by networked parts
  // of the stored design or, with none stored, of car1 (then the robot's default_layout), each
  // named its template name followed by its entry's index.
  void Play_Load_Begin();

  void awake() override;
  void on_application_pause(bool paused) override;
  void on_application_focus(bool focused) override;

  void on_joined_lobby() override;
  void on_join_random_failed(bb::JoinFailure failure) override;
  void on_joined_room() override;
  void on_left_room() override;
  void on_disconnected(bb::DisconnectCause cause) override;
  void on_connection_failed(bb::DisconnectCause cause) override;

  static void describe(bb::Describe<ConnectAndJoinRandom>& d);

 private:
  void connect_first();
  bool joining_after_connect = false;
  bool exit_when_joined = false;  // EXIT was pressed while the join was under way
  bool play_again = false;        // the exit under way leads to a new match, not the lobby
  // Where an exit leads: the lobby, or a new match after PLAY AGAIN.
  void leave_scene();

  static thread_local bb::Ref<ConnectAndJoinRandom> instance;
};

}  // namespace boxbots
