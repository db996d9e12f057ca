#pragma once
// A particle effect: sprites emitted from the object's position that fly, grow or shrink, change
// colour and fade over their life. Jet exhaust plays while a robot moves; short-lived effects
// (explosions, pick-up sparkles, debris) emit a burst when they are created.
//
// play() starts emitting (and emits `burst` particles at once); stop() ends emitting, and the
// particles already out live out their life. Particles are simulated in the per-frame update and
// drawn by cameras like sprites (sorting order "order", the object's layer).
//
// Fields (times in seconds, distances in world units, angles in degrees counter-clockwise from
// the object's +x axis): "sprite", "rate" (per second while playing), "burst", "lifetime",
// "speed", "speed_spread" (0..1, random fraction taken off the speed), "direction", "spread"
// (full cone angle), "start_size", "end_size", "start_color", "end_color", "drag" (per second),
// "spin" (degrees per second, random sign), "max_particles", "order", "play_on_awake",
// "world_space" (particles stay where they were emitted; otherwise they move with the object).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/component_type.hpp"
#include "platform/core/math.hpp"
#include "platform/gfx/sprite.hpp"

namespace bb {

class ParticleSystem : public Component {
  BB_COMPONENT(ParticleSystem)

 public:
  struct Particle {
    Vec3 position;    // world, or local when not world_space
    Vec2 velocity;    // units per second
    float age = 0;    // seconds
    float life = 1;   // seconds
    float angle = 0;  // degrees
    float spin = 0;   // degrees per second
  };

  static void describe(Describe<ParticleSystem>& d);
  ParticleSystem();
  ~ParticleSystem() override;

  void awake() override;
  void update() override;

  void play();
  void stop();
  // Emitting (played and not stopped).
  bool is_playing() const { return playing_; }
  // Emitting, or particles still alive.
  bool is_alive() const { return playing_ || !particles_.empty(); }
  void clear() { particles_.clear(); }
  // Emits n particles now.
  void emit(int n);
  // Advances the simulation (update() calls this with the frame time).
  void simulate(float dt);

  std::size_t particle_count() const { return particles_.size(); }
  const std::vector<Particle>& particles() const { return particles_; }
  const Sprite* sprite() const;
  int sorting_order() const { return order_; }
  bool world_space() const { return world_space_; }
  // Size and colour of a particle at its age.
  float size_at(const Particle& p) const;
  Color color_at(const Particle& p) const;

  void set_rate(float per_second) { rate_ = per_second; }
  float rate() const { return rate_; }

 private:
  std::string sprite_name_ = "fx/spark";
  mutable const Sprite* sprite_ = nullptr;
  mutable std::string resolved_name_;
  float rate_ = 20.0f;
  std::int32_t burst_ = 0;
  float lifetime_ = 0.6f;
  float speed_ = 2.0f;
  float speed_spread_ = 0.3f;
  float direction_ = 0.0f;
  float spread_ = 30.0f;
  float start_size_ = 0.3f;
  float end_size_ = 0.1f;
  Color start_color_{1.0f, 1.0f, 1.0f, 1.0f};
  Color end_color_{1.0f, 1.0f, 1.0f, 0.0f};
  float drag_ = 0.0f;
  float spin_ = 0.0f;
  std::int32_t max_particles_ = 200;
  std::int32_t order_ = 0;
  bool play_on_awake_ = false;
  bool world_space_ = true;

  bool playing_ = false;
  float emit_debt_ = 0.0f;  // fractional particles owed by the rate
  std::vector<Particle> particles_;
  // Its own generator: effects must not shift the game's random sequence.
  std::minstd_rand rng_;
};

}  // namespace bb
