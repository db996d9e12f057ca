#pragma once
// KillLedger: which kill credits this device honours. The device that destroys a robot's core
// sends `addkill` on the shooter's robot and then destroys the dead robot, so on every device (its
// own included) an honest call comes with the destruction of a robot that the call's sender owns.
// The ledger pairs each call with such a destruction made within `window` seconds before or after
// it, each destroyed robot paying for one call. A call left unpaired is refused and counted, so no
// room member can raise anyone's score, box points or stored counters with calls alone.
//
// One per match scene, made on first use (KillLedger::here()); it goes with the scene.

#include <cstdint>
#include <deque>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/log.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class Player_Control;

class KillLedger : public bb::Component {
  BB_COMPONENT(KillLedger)

 public:
  static constexpr double window = 1.0;  // seconds of game time either way
  // Unpaired calls, and unpaired destructions, kept per player: one player's flood of calls takes
  // nobody else's room.
  static constexpr std::size_t max_waiting = 8;

  // The scene's ledger, made now if there is none.
  static KillLedger& here();

  // A call from actor `sender` to credit `shooter`; the credit is given once a destruction pays.
  void claim(std::int32_t sender, Player_Control& shooter);
  // `robot`, owned by actor `owner`, was destroyed by its owner.
  void robot_destroyed(std::int32_t owner, const Player_Control& robot);
  // Calls refused so far: unpaired after the window, or beyond max_waiting for their sender.
  std::uint64_t refused();

  void awake() override;
  void on_destroy() override;

 private:
  struct Claim {
    std::int32_t sender = 0;
    bb::Ref<Player_Control> shooter;
    double at = 0.0;
  };
  struct Loss {
    std::int32_t owner = 0;
    std::string robot_name;
    double at = 0.0;
  };
  void forget_older_than_window();
  void refuse(const Claim& claim, const char* why);

  std::deque<Claim> claims_;
  std::deque<Loss> losses_;
  std::uint64_t refused_ = 0;
  bb::LogLimiter refusal_lines_;
};

}  // namespace boxbots
