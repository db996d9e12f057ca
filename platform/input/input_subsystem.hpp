#pragma once
// The input module's part in the frame: owns the thread's Input, opens the window library's
// controller support (so controllers plugged in before or during the run are reported), and
// clears the per-frame state at the end of every frame. The window back end feeds it events
// during the event phase.

#include <memory>

#include "platform/core/subsystem.hpp"
#include "platform/input/input.hpp"

namespace bb {

class InputSubsystem : public Subsystem {
 public:
  InputSubsystem();
  ~InputSubsystem() override;

  Input& input() { return *input_; }
  void handle_event(const SDL_Event& event) { input_->handle_event(event); }

  void end_of_frame() override { input_->end_frame(); }

 private:
  bool controllers_open_ = false;
  std::unique_ptr<Input> input_;  // closed before the controller support is shut down
};

}  // namespace bb
