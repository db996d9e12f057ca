/*
 * Turns SDL events into input state that game code can query during a frame. Input::handle_event
 * passes each event to Impl::handle, which updates lasting state (held keys, mouse buttons,
 * controller pads, pointer) and per-frame records (presses, releases, text, pointer events).
 * Queries combine the two, merging keys, mouse and controllers into axes and actions. end_frame
 * must run after the frame's queries, since it wipes the per-frame records and keeps the lasting
 * state. Positions are converted to drawable pixels as events arrive, so the screen size has to be
 * set before them.
 */
#include "platform/input/input.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <map>
#include <optional>

#include "platform/input/key_map.hpp"

namespace bb {
namespace {

// Controller state is kept from events, so it reads the same whether the window library polls a
// real device or a test feeds events.
struct Pad {
  // Owned: closed when the device is removed, when it is replaced by a second report, or by
  // ~Input.
  SDL_GameController* handle = nullptr;
  std::array<float, SDL_CONTROLLER_AXIS_MAX> axes{};  // -1..1 (triggers 0..1)
  std::bitset<SDL_CONTROLLER_BUTTON_MAX> buttons;
};

// The negative range of Sint16 is one longer than the positive, so each side has its own divisor:
// -32768 gives exactly -1 and 32767 exactly 1.
float normalise_axis(Sint16 raw) {
  return raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
}

float apply_dead_zone(float v) {
  const float magnitude = std::fabs(v);
  if (magnitude < Input::stick_dead_zone) return 0.0f;
  const float scaled = (magnitude - Input::stick_dead_zone) / (1.0f - Input::stick_dead_zone);
  return std::copysign(std::min(scaled, 1.0f), v);
}

// Opposite keys held together cancel to 0.
float key_axis(bool positive, bool negative) { return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f); }

constexpr float trigger_threshold = 0.5f;

}  // namespace

struct Input::Impl {
  // held lasts until the key goes up; pressed and released last until end_frame, so a tap within
  // one frame sets both although held is already clear.
  std::bitset<key_count> held, pressed, released;
  std::vector<KeyPress> key_presses;
  std::string text;

  Vec2 window_points{1280.0f, 720.0f};
  Vec2 pixels{1280.0f, 720.0f};

  Vec2 pointer{0.0f};
  std::array<bool, 6> mouse{};  // indexed by SDL button number
  std::vector<Touch> touches;
  std::vector<PointerEvent> pointer_events;

  // Keyed by joystick instance id, which the axis, button and removal events carry.
  std::map<SDL_JoystickID, Pad> pads;

  bool fire_down = false, fire_up = false;
  KeyBindings bindings;
  std::bitset<SDL_CONTROLLER_BUTTON_MAX> pad_pressed;  // controller buttons that went down this frame

  // A name that is not an action gives Key::unknown, whose bit set_key never sets, so it reads as
  // not held.
  bool bound_held(std::string_view action) const { return key_held(bindings.key(action)); }
  bool pad_button(SDL_GameControllerButton b) const {
    for (const auto& [id, pad] : pads)
      if (pad.buttons.test(b)) return true;
    return false;
  }

  // Scales window points to drawable pixels: with 1280 points across 2560 pixels, x = 100 becomes
  // 200. A zero window size falls back to a scale of 1 rather than dividing by zero.
  Vec2 from_window(float x, float y) const {
    const float sx = window_points.x > 0.0f ? pixels.x / window_points.x : 1.0f;
    const float sy = window_points.y > 0.0f ? pixels.y / window_points.y : 1.0f;
    return {x * sx, y * sy};
  }
  Vec2 from_normalised(float x, float y) const { return {x * pixels.x, y * pixels.y}; }

  bool key_held(Key k) const { return held.test(static_cast<std::size_t>(k)); }

  // The combined state of every fire source. handle_event compares it before and after each event,
  // so a source added here gets its down and up edges too.
  bool fire_held() const {
    if (mouse[SDL_BUTTON_LEFT] || bound_held("fire")) return true;
    for (const auto& [id, pad] : pads)
      if (pad.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] > trigger_threshold || pad.buttons.test(SDL_CONTROLLER_BUTTON_A))
        return true;
    return false;
  }

  // The left stick of whichever controller is pushed furthest on that axis.
  float stick(SDL_GameControllerAxis a) const {
    float best = 0.0f;
    for (const auto& [id, pad] : pads) {
      // The dead zone is applied before comparing, so controllers at rest contribute exactly 0 and
      // cannot pull the result off centre.
      const float v = apply_dead_zone(pad.axes[a]);
      if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
  }

  void set_key(Key k, bool down, const SDL_Keysym& sym, bool repeat) {
    if (k == Key::unknown) return;
    const auto i = static_cast<std::size_t>(k);
    if (down) {
      // Auto-repeat does not count as a new press, but it is still listed in key_presses, so text
      // editing can act on a held key.
      if (!repeat && !held.test(i)) pressed.set(i);
      held.set(i);
      key_presses.push_back(
          KeyPress{k, {}, (sym.mod & KMOD_SHIFT) != 0, (sym.mod & KMOD_CTRL) != 0, (sym.mod & KMOD_ALT) != 0, repeat});
    } else {
      if (held.test(i)) released.set(i);
      held.reset(i);
    }
  }

  // Mouse and fingers share one pointer position: whichever reported last sets it.
  void pointer_event(std::int64_t id, PointerPhase phase, Vec2 pos, bool down) {
    pointer = pos;
    pointer_events.push_back(PointerEvent{id, phase, pos, down});
  }

  Touch* find_touch(std::int64_t id) {
    // Skips ended touches, which stay listed until end_frame, so a finger id used again in the
    // same frame gets an entry of its own.
    for (auto& t : touches)
      if (t.id == id && t.phase != Touch::Phase::ended) return &t;
    return nullptr;
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        set_key(detail::key_from_sdl(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.keysym, e.key.repeat != 0);
        break;
      case SDL_TEXTINPUT:
        text += e.text.text;
        // Text also goes into key_presses, which keeps typed text and keys such as backspace in
        // the order they arrived.
        key_presses.push_back(KeyPress{Key::unknown, e.text.text});
        break;
      case SDL_MOUSEMOTION:
        // SDL also makes mouse events out of touches; the finger events already cover those, so
        // they are dropped here to avoid counting them twice.
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        pointer_event(mouse_pointer_id, PointerPhase::moved,
                      from_window(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                      mouse[SDL_BUTTON_LEFT]);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // The size check keeps extra buttons, numbered 6 and up, from writing past the array.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button >= mouse.size()) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        mouse[e.button.button] = down;
        if (e.button.button == SDL_BUTTON_LEFT)
          pointer_event(mouse_pointer_id, down ? PointerPhase::pressed : PointerPhase::released,
                        from_window(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), down);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // The reverse case: touches SDL made from the mouse, already handled as mouse events.
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        const Vec2 pos = from_normalised(e.tfinger.x, e.tfinger.y);
        const std::int64_t id = e.tfinger.fingerId;
        Touch* t = find_touch(id);
        if (e.type == SDL_FINGERDOWN) {
          if (!t) t = &touches.emplace_back();
          *t = Touch{id, pos, Touch::Phase::began};
          pointer_event(id, PointerPhase::pressed, pos, true);
        } else if (t) {
          // Motion or lifting of a finger that has no live entry is ignored.
          t->position = pos;
          if (e.type == SDL_FINGERUP) {
            t->phase = Touch::Phase::ended;
            pointer_event(id, PointerPhase::released, pos, false);
          } else {
            // A touch that began this frame keeps that phase even if it moves, so code that looks
            // once a frame still sees it begin, at its latest position.
            if (t->phase != Touch::Phase::began) t->phase = Touch::Phase::moved;
            pointer_event(id, PointerPhase::moved, pos, true);
          }
        }
        break;
      }
      case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
        if (!gc) break;
        // For an added device, which is a device index; the instance id used as the map key has to
        // be asked for after opening.
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
        auto& pad = pads[id];
        if (pad.handle) SDL_GameControllerClose(pad.handle);  // reported twice: keep one handle
        pad.handle = gc;
        break;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = pads.find(e.cdevice.which);
        if (it == pads.end()) break;
        if (it->second.handle) SDL_GameControllerClose(it->second.handle);
        // The pad's buttons and axes go with it, so unplugging a controller that was holding fire
        // makes handle_event record a release.
        pads.erase(it);
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        auto it = pads.find(e.caxis.which);
        if (it != pads.end() && e.caxis.axis < SDL_CONTROLLER_AXIS_MAX)
          it->second.axes[e.caxis.axis] = normalise_axis(e.caxis.value);
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        auto it = pads.find(e.cbutton.which);
        if (it != pads.end() && e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX) {
          const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
          // Tested against this pad's own state, so a press on one controller counts even while
          // another holds the same button.
          if (down && !it->second.buttons.test(e.cbutton.button)) pad_pressed.set(e.cbutton.button);
          it->second.buttons.set(e.cbutton.button, down);
        }
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          const Vec2 points{static_cast<float>(e.window.data1), static_cast<float>(e.window.data2)};
          // The event gives points only, so the previous pixel density is carried over: 1280
          // points at 2560 pixels, resized to 1600 points, gives 3200 pixels.
          const Vec2 ratio = window_points.x > 0.0f && window_points.y > 0.0f ? pixels / window_points : Vec2(1.0f);
          window_points = points;
          pixels = points * ratio;
        }
        break;
      default: break;
    }
  }
};

Input::Input() : impl_(std::make_unique<Impl>()) { provision_.emplace(*this); }

// Leaves provision_ empty, unlike the default constructor; input() builds its fallback this way.
Input::Input(Idle) : impl_(std::make_unique<Impl>()) {}

Input::~Input() {
  for (auto& [id, pad] : impl_->pads)
    if (pad.handle) SDL_GameControllerClose(pad.handle);
  provision_.reset();
}

// Edges come from the combined fire state, so pressing the mouse while the fire key is held gives
// no second fire_down, and fire_up waits until the last source lets go.
void Input::handle_event(const SDL_Event& event) {
  const bool fire_before = impl_->fire_held();
  impl_->handle(event);
  const bool fire_after = impl_->fire_held();
  if (!fire_before && fire_after) impl_->fire_down = true;
  if (fire_before && !fire_after) impl_->fire_up = true;
}

void Input::end_frame() {
  auto& s = *impl_;
  s.pressed.reset();
  s.released.reset();
  s.key_presses.clear();
  s.text.clear();
  s.pointer_events.clear();
  s.fire_down = s.fire_up = false;
  s.pad_pressed.reset();
  // Ended touches must go before the next line, which would overwrite their phase and keep them as
  // stationary.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == Touch::Phase::ended; });
  for (auto& t : s.touches) t.phase = Touch::Phase::stationary;
}

void Input::set_screen_size(Vec2 window_points, Vec2 drawable_pixels) {
  impl_->window_points = window_points;
  impl_->pixels = drawable_pixels;
}

Vec2 Input::screen_size() const { return impl_->pixels; }

float Input::axis(std::string_view name) const {
  const auto& s = *impl_;
  float v = 0.0f;
  if (name == "Vertical")
    v = key_axis(s.bound_held("drive_forward") || s.key_held(Key::up),
                 s.bound_held("drive_back") || s.key_held(Key::down)) -
        s.stick(SDL_CONTROLLER_AXIS_LEFTY);  // the stick reads negative when pushed up
  else if (name == "Horizontal")
    v = key_axis(s.bound_held("turn_right") || s.key_held(Key::right),
                 s.bound_held("turn_left") || s.key_held(Key::left)) +
        s.stick(SDL_CONTROLLER_AXIS_LEFTX);
  // Keys and stick add up, so forward key plus full stick is 2, held to 1, while back key plus
  // stick fully up cancels to 0. Other names give 0.
  return std::clamp(v, -1.0f, 1.0f);
}

bool Input::button(std::string_view name) const { return name == "Fire1" && impl_->fire_held(); }
bool Input::button_down(std::string_view name) const { return name == "Fire1" && impl_->fire_down; }
bool Input::button_up(std::string_view name) const { return name == "Fire1" && impl_->fire_up; }

namespace {
// The controller button that also does an action, if any.
std::optional<SDL_GameControllerButton> pad_button_of(std::string_view action) {
  if (action == "rebuild") return SDL_CONTROLLER_BUTTON_Y;
  if (action == "scoreboard") return SDL_CONTROLLER_BUTTON_BACK;
  return std::nullopt;
}
}  // namespace

bool Input::action(std::string_view name) const {
  // Fire has its own path because it also takes the mouse, the right trigger and controller button
  // A.
  if (name == "fire") return button("Fire1");
  const auto pad = pad_button_of(name);
  return impl_->bound_held(name) || (pad && impl_->pad_button(*pad));
}

bool Input::action_down(std::string_view name) const {
  if (name == "fire") return button_down("Fire1");
  const auto pad = pad_button_of(name);
  // Unlike fire, key and controller count separately: pressing the button while the key is held is
  // a new press.
  return key_down(impl_->bindings.key(name)) || (pad && impl_->pad_pressed.test(*pad));
}

KeyBindings& Input::bindings() { return impl_->bindings; }
const KeyBindings& Input::bindings() const { return impl_->bindings; }

bool Input::key(Key k) const { return k != Key::unknown && impl_->key_held(k); }
bool Input::key_down(Key k) const { return k != Key::unknown && impl_->pressed.test(static_cast<std::size_t>(k)); }
bool Input::key_up(Key k) const { return k != Key::unknown && impl_->released.test(static_cast<std::size_t>(k)); }
const std::vector<KeyPress>& Input::key_presses() const { return impl_->key_presses; }
const std::string& Input::text_typed() const { return impl_->text; }

Vec2 Input::pointer_position() const { return impl_->pointer; }
// Flips y to count from the bottom: on a 720-pixel-high screen, 100 from the top becomes 620.
Vec2 Input::pointer_screen_point() const { return {impl_->pointer.x, screen_size().y - impl_->pointer.y}; }
bool Input::mouse_button(int button) const {
  return button > 0 && static_cast<std::size_t>(button) < impl_->mouse.size() &&
         impl_->mouse[static_cast<std::size_t>(button)];
}
const std::vector<Touch>& Input::touches() const { return impl_->touches; }
const std::vector<PointerEvent>& Input::pointer_events() const { return impl_->pointer_events; }
std::size_t Input::controller_count() const { return impl_->pads.size(); }

Input& input() {
  if (Registry* r = registry_or_null())
    if (Input* in = r->find<Input>()) return *in;
  // Reads nothing pressed; one per thread, as nothing of it is shared.
  thread_local Input idle{Input::Idle{}};
  return idle;
}

}  // namespace bb
