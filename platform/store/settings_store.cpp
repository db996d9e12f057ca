/*
 * Keeps typed values as rows of one SQLite table, reached through statements prepared once when
 * the store is built. Setters pass through Impl::store_value; typed getters pass through
 * Impl::find, then read the value column while their StatementUse still holds the row. Batch puts
 * a transaction around the same writes, and while one lives the shared batch_depth holds back each
 * write's own committed() call.
 */
#include "platform/store/settings_store.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/log.hpp"
#include "platform/store/statement.hpp"
#include "platform/store/store_file.hpp"

namespace bb {
namespace {

using store_detail::Statement;
using store_detail::StatementUse;

// The type tag kept beside each value; values stored as one type never read as another.
enum ValueType : std::int64_t { int_value = 1, float_value = 2, string_value = 3 };

}  // namespace

struct SettingsStore::Impl {
  explicit Impl(store_detail::OpenedStore opened)
      : store(std::move(opened)),
        get(db(), "SELECT type, value FROM settings WHERE key = ?1"),
        put(db(), "INSERT OR REPLACE INTO settings (key, type, value) VALUES (?1, ?2, ?3)"),
        erase(db(), "DELETE FROM settings WHERE key = ?1"),
        // IMMEDIATE takes the write lock at once (waiting out other writers), so a batch never
        // fails half-way because another process wrote first.
        begin(db(), "BEGIN IMMEDIATE"),
        commit(db(), "COMMIT"),
        rollback(db(), "ROLLBACK") {}

  sqlite3* db() const { return store.db.get(); }

  // A disk that refuses every write fails each one: a line a second per kind of access.
  void report(std::string_view what, std::string_view key) const {
    // Counted before the limiter is asked, so write_failures stays exact when log lines are held
    // back. Failed reads are not counted.
    if (what != "read") ++write_failures;
    LogLimiter& lines = what == "read" ? read_lines : what == "store" ? store_lines : delete_lines;
    if (!lines.allow()) return;
    log_error(
        str("Settings store cannot ", what, " \"", key, "\": ", db() != nullptr ? sqlite3_errmsg(db()) : "no database",
            lines.held_back() > 0 ? str(" (and ", lines.held_back(), " more since the last line)") : std::string()));
  }

  // Steps the lookup of key; true with the value's column ready when it holds `type`.
  bool find(StatementUse& use, std::string_view key, ValueType type) const {
    if (!get.ok()) return false;
    const int rc = use.bind(1, key).step();
    // A row of another type is no error: after set_float("x", 1.0f), get_int("x") gives its
    // fallback and logs nothing.
    if (rc == SQLITE_ROW) return sqlite3_column_int64(use.get(), 0) == type;
    if (rc != SQLITE_DONE) report("read", key);
    return false;
  }

  // Value picks the bind overload, so callers pass exactly int64, double or string_view. The whole
  // row is replaced, so a key's type changes together with its value.
  template <class Value>
  void store_value(std::string_view key, ValueType type, Value value) {
    if (!put.ok()) {
      ++write_failures;
      return;
    }
    StatementUse use(put);
    if (use.bind(1, key).bind(2, std::int64_t{type}).bind(3, value).step() != SQLITE_DONE)
      report("store", key);
    else if (batch_depth == 0)
      store_detail::committed();
  }

  // For statements without parameters or result rows. False covers both a statement that was never
  // prepared and one that failed.
  bool run(const Statement& s) {
    if (!s.ok()) return false;
    StatementUse use(s);
    return use.step() == SQLITE_DONE;
  }

  // Declared before the statements: they are prepared on its connection, and being destroyed in
  // reverse order they are finalized before it closes.
  store_detail::OpenedStore store;
  Statement get, put, erase, begin, commit, rollback;
  mutable std::uint64_t write_failures = 0;
  mutable LogLimiter read_lines, store_lines, delete_lines, begin_lines, commit_lines;
  // Number of Batch objects alive on this store; 0 means writes stand alone.
  int batch_depth = 0;
  bool batch_open = false;  // the outermost batch did begin a transaction
};

SettingsStore::SettingsStore(const std::filesystem::path& data_dir)
    : impl_(std::make_unique<Impl>(store_detail::open_store(data_dir))), provision_(*this) {}

// Defined here because unique_ptr needs the complete Impl to destroy it. provision_ is declared
// after impl_, so it goes first.
SettingsStore::~SettingsStore() = default;

void SettingsStore::set_int(std::string_view key, std::int32_t value) {
  impl_->store_value(key, int_value, std::int64_t{value});
}

void SettingsStore::set_float(std::string_view key, float value) {
  // Every float is exact as a double. SQLite stores NaN as NULL, which get_float turns back.
  impl_->store_value(key, float_value, static_cast<double>(value));
}

void SettingsStore::set_string(std::string_view key, std::string_view value) {
  impl_->store_value(key, string_value, value);
}

std::int32_t SettingsStore::get_int(std::string_view key, std::int32_t fallback) const {
  StatementUse use(impl_->get);
  if (!impl_->find(use, key, int_value)) return fallback;
  // Loses nothing for rows written by set_int, which start as 32-bit values.
  return static_cast<std::int32_t>(sqlite3_column_int64(use.get(), 1));
}

float SettingsStore::get_float(std::string_view key, float fallback) const {
  StatementUse use(impl_->get);
  if (!impl_->find(use, key, float_value)) return fallback;
  // Tested first because SQLite would convert NULL to 0.0.
  if (sqlite3_column_type(use.get(), 1) == SQLITE_NULL) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(sqlite3_column_double(use.get(), 1));
}

std::string SettingsStore::get_string(std::string_view key, std::string_view fallback) const {
  StatementUse use(impl_->get);
  if (!impl_->find(use, key, string_value)) return std::string(fallback);
  // The text belongs to the statement and is valid until use resets it, so it is copied before
  // returning. Taking the length from SQLite keeps embedded zero bytes: "a\0b" comes back as 3
  // bytes.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 1));
  const int size = sqlite3_column_bytes(use.get(), 1);
  return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

// Does not go through find, since a value of any type counts. A failed read is logged and answers
// false.
bool SettingsStore::has_key(std::string_view key) const {
  if (!impl_->get.ok()) return false;
  StatementUse use(impl_->get);
  const int rc = use.bind(1, key).step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) impl_->report("read", key);
  return rc == SQLITE_ROW;
}

void SettingsStore::delete_key(std::string_view key) {
  if (!impl_->erase.ok()) return;
  StatementUse use(impl_->erase);
  // Deleting an absent key also ends in SQLITE_DONE, so it counts as success.
  if (use.bind(1, key).step() != SQLITE_DONE)
    impl_->report("delete", key);
  else if (impl_->batch_depth == 0)
    store_detail::committed();
}

bool SettingsStore::persistent() const { return impl_->store.persistent; }

std::uint64_t SettingsStore::write_failures() const { return impl_->write_failures; }

SettingsStore::Batch::Batch(SettingsStore& store) : store_(store) {
  Impl& s = *store_.impl_;
  // Nested batches just count: the outer one takes the depth from 0 to 1 and begins the
  // transaction, an inner one takes it from 1 to 2 and returns.
  if (s.batch_depth++ > 0) return;
  s.batch_open = s.run(s.begin);
  // Without the transaction each write still commits on its own; nothing is lost but speed.
  if (!s.batch_open && s.db() != nullptr && s.begin_lines.allow())
    log_error(str("Settings store cannot start a batch: ", sqlite3_errmsg(s.db())));
}

SettingsStore::Batch::~Batch() {
  Impl& s = *store_.impl_;
  // Leaving the inner batch takes the depth from 2 to 1 and returns; the outer one reaches 0 and
  // commits, provided its BEGIN worked.
  if (--s.batch_depth > 0 || !s.batch_open) return;
  s.batch_open = false;
  if (!s.run(s.commit)) {
    ++s.write_failures;
    if (s.commit_lines.allow()) log_error(str("Settings store cannot commit a batch: ", sqlite3_errmsg(s.db())));
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail. Rolling
    // back drops all the batch's writes, which were counted above as one failure.
    s.run(s.rollback);
    return;
  }
  store_detail::committed();
}

SettingsStore& settings() {
  Registry* r = registry_or_null();
  SettingsStore* store = r ? r->find<SettingsStore>() : nullptr;
  if (store == nullptr) {
    log_error("settings() called on a thread that has no settings store");
    std::abort();
  }
  return *store;
}

}  // namespace bb
