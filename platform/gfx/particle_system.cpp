/*
 * Runs a particle effect on the CPU. Each update() passes the frame time to simulate(), which ages
 * and moves the live particles, drops the expired ones and then turns the emission rate into calls
 * to emit(). Both play() and simulate() go through emit(), so the particle cap and the random
 * spread apply to bursts and steady emission alike. Size and colour are not stored but worked out
 * from a particle's age on request.
 */
#include "platform/gfx/particle_system.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/gfx/internal/scene_registry.hpp"

namespace bb {

BB_REGISTER_COMPONENT(ParticleSystem);

void ParticleSystem::describe(Describe<ParticleSystem>& d) {
  d.field("sprite", &ParticleSystem::sprite_name_)
      .field("rate", &ParticleSystem::rate_)
      .field("burst", &ParticleSystem::burst_)
      .field("lifetime", &ParticleSystem::lifetime_)
      .field("speed", &ParticleSystem::speed_)
      .field("speed_spread", &ParticleSystem::speed_spread_)
      .field("direction", &ParticleSystem::direction_)
      .field("spread", &ParticleSystem::spread_)
      .field("start_size", &ParticleSystem::start_size_)
      .field("end_size", &ParticleSystem::end_size_)
      .field("start_color", &ParticleSystem::start_color_)
      .field("end_color", &ParticleSystem::end_color_)
      .field("drag", &ParticleSystem::drag_)
      .field("spin", &ParticleSystem::spin_)
      .field("max_particles", &ParticleSystem::max_particles_)
      .field("order", &ParticleSystem::order_)
      .field("play_on_awake", &ParticleSystem::play_on_awake_)
      .field("world_space", &ParticleSystem::world_space_)
      .method("play", &ParticleSystem::play)
      .method("stop", &ParticleSystem::stop);
}

// The shared sequence counter gives systems created one after another different seeds, so their
// random spreads differ.
ParticleSystem::ParticleSystem()
    : rng_(static_cast<std::uint32_t>(scene_registry().next_sequence++) * 2654435761u + 1u) {
  scene_registry().particles.push_back(this);
}

ParticleSystem::~ParticleSystem() { SceneRegistry::remove(scene_registry().particles, this); }

void ParticleSystem::awake() {
  if (play_on_awake_) play();
}

void ParticleSystem::update() { simulate(delta_time()); }

const Sprite* ParticleSystem::sprite() const {
  // A name that finds no sprite is remembered too, so the lookup runs again only after the name
  // changes.
  if (sprite_name_ != resolved_name_) {
    resolved_name_ = sprite_name_;
    sprite_ = find_sprite(sprite_name_);
  }
  return sprite_;
}

void ParticleSystem::play() {
  // Calling play() while already playing must not fire the burst again.
  if (playing_) return;
  playing_ = true;
  emit_debt_ = 0.0f;
  emit(burst_);
}

void ParticleSystem::stop() { playing_ = false; }

void ParticleSystem::emit(int n) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const Transform& t = transform();
  Vec3 origin = world_space_ ? t.position() : Vec3(0.0f);
  // The emission direction turns with the object in world space.
  float base = direction_ + (world_space_ ? euler_from_quat(t.rotation()).z : 0.0f);
  // Particles over the cap are dropped, not postponed: simulate() has already taken them off the
  // debt.
  for (int i = 0; i < n && static_cast<int>(particles_.size()) < max_particles_; ++i) {
    // Half the cone lies on each side: a spread of 30 gives -15 to +15 degrees.
    float a = (base + (unit(rng_) - 0.5f) * spread_) * deg_to_rad;
    float speed = speed_ * (1.0f - speed_spread_ * unit(rng_));
    Particle p;
    p.position = origin;
    p.velocity = Vec2(std::cos(a), std::sin(a)) * speed;
    // A lifetime of 0.6 gives 0.45 to 0.75 seconds. The floor keeps the division by life in
    // size_at() and color_at() valid.
    p.life = std::max(0.01f, lifetime_ * (0.75f + 0.5f * unit(rng_)));
    p.angle = unit(rng_) * 360.0f;
    p.spin = spin_ * (unit(rng_) < 0.5f ? -1.0f : 1.0f);
    particles_.push_back(p);
  }
}

void ParticleSystem::simulate(float dt) {
  if (dt <= 0.0f) return;
  // Exponential decay makes two half steps slow a particle as much as one full step.
  float keep = drag_ > 0.0f ? std::exp(-drag_ * dt) : 1.0f;
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity *= keep;
    p.position += Vec3(p.velocity * dt, 0.0f);
    p.angle += p.spin * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
  if (playing_ && rate_ > 0.0f) {
    // At rate 20 and 0.016 s a frame adds 0.32; the fourth frame reaches 1.28, emits one and keeps
    // 0.28.
    emit_debt_ += rate_ * dt;
    int n = static_cast<int>(emit_debt_);
    emit_debt_ -= static_cast<float>(n);
    emit(n);
  }
}

float ParticleSystem::size_at(const Particle& p) const {
  float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
  return start_size_ + (end_size_ - start_size_) * t;
}

Color ParticleSystem::color_at(const Particle& p) const {
  float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
  return start_color_ + (end_color_ - start_color_) * t;
}

}  // namespace bb
