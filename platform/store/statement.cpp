#include "platform/store/statement.hpp"

namespace bb::store_detail {

Statement::Statement(sqlite3* db, std::string_view sql) {
  if (db == nullptr) {
    prepare_result_ = SQLITE_MISUSE;
    return;
  }
  prepare_result_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                                       nullptr);
  if (prepare_result_ != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

StatementUse::~StatementUse() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

StatementUse& StatementUse::bind(int index, std::string_view text) {
  // An empty view may carry a null pointer, which SQLite would bind as NULL instead of "".
  // SQLITE_TRANSIENT: SQLite copies the bytes, so the view need not outlive the call.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  sqlite3_bind_text64(stmt_, index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

StatementUse& StatementUse::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

StatementUse& StatementUse::bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}

int StatementUse::step() { return sqlite3_step(stmt_); }

}  // namespace bb::store_detail
