#pragma once
// A thin RAII layer over SQLite's C API: a connection and its prepared statements.
// Values are bound by position, never spliced into SQL text.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hb::thumbs::sql {

class Db;

class Statement {
 public:
  Statement() = default;
  Statement(Db& db, const char* sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Valid() const { return stmt_ != nullptr; }
  Statement& Bind(int index, std::int64_t value);
  Statement& BindBlob(int index, std::string_view bytes);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Step() to the end and reset; the result code of the last step (SQLITE_DONE when fine).
  int Run();
  void Reset();

  std::int64_t Int(int column) const;
  std::string_view Blob(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // SQLite result code of the open.
  int Open(const std::string& file, int flags);
  void Close();
  // Runs statements without results; SQLITE_OK or the first error.
  int Exec(const char* sql);
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace hb::thumbs::sql
