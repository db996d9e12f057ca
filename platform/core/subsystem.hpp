#pragma once
// An engine module that takes part in the frame: window and input, network, physics, drawing.
// The engine calls attached subsystems at fixed points of the frame, in the order they were
// attached; see Engine::frame for the whole order. While the application is paused the drawing
// calls (7) are skipped.

#include <cstdint>

namespace bb {

class SceneObject;

// Where a subsystem stands among the others: within each phase of the frame they are called in
// this order, whatever order they were attached in (Engine::attach). Written once, here, for the
// game client (app/client_setup.cpp) and the test fixtures, which attach only some of them.
enum class SubsystemSlot : std::uint8_t {
  store,         // the settings store (takes no part in the frame; first so the window can read it)
  backend,       // headless or window: pumps window events into input, presents
  input,         // the input module: its per-frame state, cleared at the end of the frame
  input_driver,  // synthetic input (--autodrive)
  physics,
  network,
  ui,   // routes the pointer events of phase 1, draws in phase 7
  ads,  // reserves the UI's bottom strip, delivers ad callbacks in phase 1
  audio,
  status,    // the status line of whole-process tests
  unplaced,  // after all of the above, in attach order
};

class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void pump_events() {}         // 1: window, input; may deliver pause / focus / quit
  virtual void receive() {}             // 2: what the network delivered
  virtual void after_fixed_update() {}  // 3: once per fixed step, after the fixed-step callbacks
  virtual void draw_scene() {}          // 7: cameras
  virtual void draw_overlay() {}        // 7: after the GUI phase: the UI
  virtual void present() {}             // 7: show the frame
  virtual void end_of_frame() {}        // 8: after destroyed objects were removed
  virtual void send() {}                // 9: network out
  // The application went to the background (minimised, hidden) or came back; told before the
  // components are.
  virtual void on_application_pause(bool /*paused*/) {}
  // Between frames while the application is paused: blocks until an event is waiting or `seconds`
  // have passed. False when this subsystem has nothing to wait on (the engine asks the next one).
  virtual bool wait_for_events(double /*seconds*/) { return false; }
};

}  // namespace bb
