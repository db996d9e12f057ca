#pragma once
// Opening the settings database of a data folder, with the recovery the store promises: a file
// that is not a valid database is moved aside and replaced; a folder that cannot be used gives
// an in-memory database. Private to the settings store.

#include <sqlite3.h>

#include <filesystem>
#include <memory>

namespace bb::store_detail {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct OpenedStore {
  Database db;              // null only if SQLite could not even open a memory database
  bool persistent = false;  // false: the in-memory fallback
};

// The file name inside the data folder.
inline constexpr const char* kStoreFileName = "settings.db";

// Opens data_dir/settings.db in WAL mode with full syncs (in the browser, where SQLite has no
// shared memory for WAL, with a rollback journal) and the settings table in place,
// creating the folder and the file when missing. Never throws; failures are logged.
OpenedStore open_store(const std::filesystem::path& data_dir);

// A write has been committed. In the browser the data folder lives in memory, copied to the
// browser's own storage: this has the copy made as soon as the page's current task ends
// (web_persistence.cpp). Elsewhere the commit itself reached the disk.
#ifdef __EMSCRIPTEN__
void committed();
#else
inline void committed() {}
#endif

}  // namespace bb::store_detail
