#pragma once
// A prepared SQLite statement kept for the life of its connection, and the scope of one use of
// it. Private to the settings store.

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace bb::store_detail {

class Statement {
 public:
  // Prepares sql on db; ok() tells whether that worked (result() gives SQLite's code).
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  int result() const { return prepare_result_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepare_result_ = SQLITE_OK;
};

// One execution: bind, step, read columns. Resets the statement and clears its bindings when
// it ends, so that no read transaction is left open between calls (an open one would pin an
// old snapshot and keep other processes' writes out of view).
class StatementUse {
 public:
  explicit StatementUse(const Statement& s) : stmt_(s.get()) {}
  ~StatementUse();
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

  StatementUse& bind(int index, std::string_view text);
  StatementUse& bind(int index, std::int64_t value);
  StatementUse& bind(int index, double value);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace bb::store_detail
