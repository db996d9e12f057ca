#pragma once
// LifeLog: the balance lab's recorder on a robot root. Added by the lab to every robot it sees
// made; when the robot is removed (its core destroyed) it appends the life, read from the
// robot's own controller, to the match's list. A life still going when the match ends is closed
// by `close`.

#include <vector>

#include "platform/core/core.hpp"
#include "tools/balance/life.hpp"

namespace boxbots::balance {

class LifeLog : public bb::Component {
  BB_COMPONENT(LifeLog)

 public:
  // `lives` outlives the match's objects; `seed` names the match.
  void begin(std::vector<Life>& lives, std::uint64_t seed);
  // Records the life as it stands (alive at the end of the match); later removal adds nothing.
  void close();
  void start() override;
  void on_destroy() override;

 private:
  void record(bool died);
  std::vector<Life>* lives_ = nullptr;
  Life life_;
  bool recorded_ = false;
};

}  // namespace boxbots::balance
