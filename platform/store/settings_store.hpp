#pragma once
// The settings store: small values the game keeps on the device between runs (nickname, region,
// counters, the robot design). A value is a 32-bit integer, a 32-bit float or a string, stored
// under a string key; a key holds one value of one type at a time.
//
// Contracts:
// - Durable: once a set or delete returns, it is committed to settings.db in the data folder and
//   survives the process being killed. Inside a Batch, the whole batch is committed when it ends.
// - Reads are never wrong-typed: an absent key, or a key holding another type than the one asked
//   for, reads as the fallback (0, 0.0f and "" unless given).
// - Keys and strings are stored byte for byte; any text is a valid key, including "".
// - Several processes may use the same data folder at once; a write waits up to 5 seconds for
//   another process's write or batch to finish (then it is logged as failed and not stored).
// - Cost: a write is one commit with a disk sync (about 0.1 ms to several ms, by disk); use a
//   Batch for many writes at once. A read is a few microseconds and sees other processes'
//   committed writes.
// - Never fails the caller: a settings.db that is not a valid database is moved aside as
//   settings.db.corrupt-<time> and replaced by an empty store; a data folder that cannot be used
//   gives an in-memory store (persistent() is false). A settings.db that can be read but not
//   written (a read-only folder, a full disk) gives an in-memory store holding its values. All of
//   these are logged at error level, as is a write that the disk refuses (the value is then not
//   stored, and write_failures() counts it).
//
// One store per engine: the store becomes the current engine's store when constructed
// (settings() returns it) and stops being it when destroyed; a second store made meanwhile takes
// over settings() until it is destroyed. A store made where there is no engine is nobody's. A
// store is used from the thread that made it only. The engine owns it as a subsystem:
// engine.attach(SubsystemSlot::store, std::make_unique<SettingsStore>(data_dir)).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/registry.hpp"
#include "platform/core/subsystem.hpp"

namespace bb {

class SettingsStore final : public Subsystem {
 public:
  // Opens (or creates) data_dir/settings.db, creating data_dir when missing.
  explicit SettingsStore(const std::filesystem::path& data_dir);
  ~SettingsStore() override;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  void set_int(std::string_view key, std::int32_t value);
  void set_float(std::string_view key, float value);
  void set_string(std::string_view key, std::string_view value);

  std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const;
  float get_float(std::string_view key, float fallback = 0.0f) const;
  std::string get_string(std::string_view key, std::string_view fallback = {}) const;

  // True when the key holds a value of any type.
  bool has_key(std::string_view key) const;
  // Removes the key's value; nothing happens when there is none.
  void delete_key(std::string_view key);

  // False when running on the in-memory fallback: values last until the store is destroyed.
  bool persistent() const;
  // Writes (sets, deletes, batch commits) refused so far. A caller that must know whether what it
  // wrote was kept compares this before and after, and checks persistent().
  std::uint64_t write_failures() const;

  // Groups the writes made while it lives into one commit: one disk sync instead of one per
  // write, and all or nothing if the process dies before the batch ends. Batches nest; the
  // outermost one commits. Reads inside a batch see its writes.
  class Batch {
   public:
    explicit Batch(SettingsStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    SettingsStore& store_;
  };

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Provision<SettingsStore> provision_;
};

// The current engine's store. Must only be called where one exists (it aborts otherwise).
SettingsStore& settings();

}  // namespace bb
