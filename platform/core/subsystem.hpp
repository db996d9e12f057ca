#pragma once
// An engine module that takes part in the frame: window and input, network, physics, drawing.
// The engine calls attached subsystems at fixed points of the frame, in the order they were
// attached; see Engine::frame for the whole order. While the application is paused the drawing
// calls (7) are skipped.

namespace bb {

class SceneObject;

class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void pump_events() {}        // 1: window, input; may deliver pause / focus / quit
  virtual void receive() {}            // 2: what the network delivered
  virtual void after_fixed_update() {} // 3: once per fixed step, after the fixed-step callbacks
  virtual void draw_scene() {}         // 7: cameras
  virtual void draw_overlay() {}       // 7: after the GUI phase: the UI
  virtual void present() {}            // 7: show the frame
  virtual void end_of_frame() {}       // 8: after destroyed objects were removed
  virtual void send() {}               // 9: network out
  // The application went to the background (minimised, hidden) or came back; told before the
  // components are.
  virtual void on_application_pause(bool /*paused*/) {}
  // Between frames while the application is paused: blocks until an event is waiting or `seconds`
  // have passed. False when this subsystem has nothing to wait on (the engine asks the next one).
  virtual bool wait_for_events(double /*seconds*/) { return false; }
};

}  // namespace bb
