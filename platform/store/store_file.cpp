#include "platform/store/store_file.hpp"

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/core/log.hpp"

namespace bb::store_detail {
namespace {

// How long a write waits for another process's write to finish before it gives up.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"  // ValueType in settings_store.cpp
    " value"                   // no declared type: SQLite keeps what was bound
    ") WITHOUT ROWID";

enum class Outcome { ready, invalid_file, unusable };

struct Attempt {
  Database db;
  Outcome outcome = Outcome::unusable;
  std::string error;
  int code = SQLITE_OK;
};

// Runs sql to the end; the first column of the first row (if any) goes to first_row.
int run(sqlite3* db, const char* sql, std::string* first_row = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  bool first = true;
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && first && first_row != nullptr) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      *first_row = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    if (rc == SQLITE_ROW) first = false;
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool means_invalid_file(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Attempt fail(Attempt a, int rc) {
  a.outcome = means_invalid_file(rc) ? Outcome::invalid_file : Outcome::unusable;
  a.code = rc;
  a.error = a.db ? sqlite3_errmsg(a.db.get()) : sqlite3_errstr(rc);
  a.db.reset();
  return a;
}

Attempt invalid(Attempt a, std::string why) {
  a.db.reset();
  a.outcome = Outcome::invalid_file;
  a.error = std::move(why);
  return a;
}

// Opens one database and checks that it is a usable settings store.
Attempt try_open(const std::string& name, bool on_disk) {
  Attempt a;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  a.db.reset(raw);
  if (rc != SQLITE_OK) return fail(std::move(a), rc);
  sqlite3* db = a.db.get();
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  if (on_disk) {
    // Checked before anything writes, so an invalid file is moved aside exactly as it was found.
    // The first statement that reads the file: a file that is not a database fails here, and a
    // readable header with damaged pages behind it is caught here rather than on first use.
    std::string verdict;
    if ((rc = run(db, "PRAGMA quick_check(1)", &verdict)) != SQLITE_OK) return fail(std::move(a), rc);
    if (verdict != "ok") return invalid(std::move(a), verdict);
    // A valid database holding a "settings" table of another shape is not a store either.
    std::string tables;
    rc = run(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'settings'", &tables);
    if (rc != SQLITE_OK) return fail(std::move(a), rc);
    if (tables != "0") {
      sqlite3_stmt* probe = nullptr;
      rc = sqlite3_prepare_v2(db, "SELECT type, value FROM settings WHERE key = ?1", -1, &probe, nullptr);
      sqlite3_finalize(probe);
      if (rc != SQLITE_OK) return invalid(std::move(a), sqlite3_errmsg(db));
    }

    std::string mode;
#ifdef __EMSCRIPTEN__
    // Copied to the browser's storage between commits, when no journal is left over.
    const std::string journal = "delete";
#else
    const std::string journal = "wal";
#endif
    if ((rc = run(db, ("PRAGMA journal_mode=" + journal).c_str(), &mode)) != SQLITE_OK) return fail(std::move(a), rc);
    if (mode != journal) log_warn(str("Settings store ", name, " runs in journal mode ", mode));
    // With WAL, FULL syncs the log at every commit: a commit that returned survives a crash.
    if ((rc = run(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(std::move(a), rc);
  }
  if ((rc = run(db, kSchema)) != SQLITE_OK) return fail(std::move(a), rc);

  a.outcome = Outcome::ready;
  return a;
}

// Opening takes locks in ways SQLite's busy handler does not always cover: while a fresh file
// is switched to WAL by two processes at once, one of them is told "locked" at once (waiting
// could deadlock). Opening again from scratch, with no locks held, gets past that.
Attempt open_file(const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    Attempt a = try_open(name, true);
    const int primary = a.code & 0xff;
    const bool locked = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    if (a.outcome != Outcome::unusable || !locked || std::chrono::steady_clock::now() >= deadline) return a;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &parts);
  return buf;
}

// Renames the invalid file (and the journal files that belong to it, which must not be replayed
// onto the new store) to a name no file has yet. Returns the new name, or "" on failure.
std::filesystem::path move_aside(const std::filesystem::path& file, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string base = file.string() + ".corrupt-" + timestamp();
  fs::path target = base;
  for (int n = 2; fs::exists(target, ec) || fs::exists(target.string() + "-wal", ec); ++n)
    target = base + "-" + std::to_string(n);

  fs::rename(file, target, ec);
  if (ec) {
    error = ec.message();
    return {};
  }
  for (const char* suffix : {"-wal", "-journal"}) {
    fs::path side = file.string() + suffix;
    if (fs::exists(side, ec)) fs::rename(side, target.string() + suffix, ec);
  }
  fs::remove(file.string() + "-shm", ec);  // shared-memory index, rebuilt from the log
  return target;
}

OpenedStore in_memory() {
  Attempt a = try_open(":memory:", false);
  return OpenedStore{std::move(a.db), false};
}

// The path as an SQLite file URI: the characters a URI gives meaning to are escaped.
std::string file_uri(const std::filesystem::path& file, const char* parameters) {
  std::string uri = "file:";
  for (const char c : file.string()) {
    if (c == '?' || c == '#' || c == '%') {
      static constexpr char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      uri += hex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?" + parameters;
}

// A store file that cannot be opened for writing (a read-only folder, a full disk) may still be
// read: its values are copied into an in-memory store, so the player's nickname and design are
// there for this run. "immutable" reads a file whose folder does not let SQLite keep its lock
// files; it is tried last because it ignores other processes' uncommitted changes.
std::optional<OpenedStore> readable_copy(const std::filesystem::path& file) {
  OpenedStore memory = in_memory();
  if (!memory.db) return std::nullopt;
  for (const char* parameters : {"mode=ro", "immutable=1"}) {
    sqlite3* raw = nullptr;
    const std::string uri = file_uri(file, parameters);
    const int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    Database source(raw);
    if (rc != SQLITE_OK) continue;
    sqlite3_backup* backup = sqlite3_backup_init(memory.db.get(), "main", source.get(), "main");
    if (backup == nullptr) continue;
    const int step = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) continue;
    // The copy must be a store: the table of the right shape (created when the file had none).
    std::string verdict;
    if (run(memory.db.get(), "PRAGMA quick_check(1)", &verdict) != SQLITE_OK || verdict != "ok") break;
    sqlite3_stmt* probe = nullptr;
    const int shape = sqlite3_prepare_v2(memory.db.get(), "SELECT type, value FROM settings WHERE key = ?1", -1, &probe,
                                         nullptr);
    sqlite3_finalize(probe);
    if (shape != SQLITE_OK && run(memory.db.get(), kSchema) != SQLITE_OK) break;
    return memory;
  }
  return std::nullopt;
}

}  // namespace

OpenedStore open_store(const std::filesystem::path& data_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (!fs::is_directory(data_dir, ec)) {
    log_error(str("Settings folder ", data_dir.string(), " cannot be used; settings last only until the game quits"));
    return in_memory();
  }

  const fs::path file = data_dir / kStoreFileName;
  Attempt a = open_file(file.string());
  if (a.outcome == Outcome::invalid_file) {
    std::string move_error;
    const fs::path moved = move_aside(file, move_error);
    if (moved.empty()) {
      log_error(str("Settings store ", file.string(), " is not a valid database (", a.error,
                    ") and cannot be moved aside (", move_error, "); settings last only until the game quits"));
      return in_memory();
    }
    log_error(str("Settings store ", file.string(), " is not a valid database (", a.error, "); moved it to ",
                  moved.string(), " and started an empty store"));
    a = open_file(file.string());
  }
  if (a.outcome != Outcome::ready) {
    if (fs::is_regular_file(file, ec)) {
      if (auto copy = readable_copy(file)) {
        log_error(str("Settings store ", file.string(), " cannot be written (", a.error,
                      "); its values were read, and changes last only until the game quits"));
        return std::move(*copy);
      }
    }
    log_error(str("Settings store ", file.string(), " cannot be opened (", a.error,
                  "); settings last only until the game quits"));
    return in_memory();
  }
  return OpenedStore{std::move(a.db), true};
}

}  // namespace bb::store_detail
