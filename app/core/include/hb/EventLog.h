#pragma once
// The event log: every line of this run, oldest first, each "yyyy-mm-dd hh:nn:ss.zzz " + message.
// The file holds exactly this run's lines: truncated once when opened, then appended to and
// flushed per line (same content as rewriting it whole, linear cost).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <variant>

namespace hb {

using LogArg = std::variant<int, QString>;

// Fills "%s" (text), "%d" (decimal) and "%.2d" (at least two digits, zero-padded); "%%" is "%".
QString FormatLog(QStringView format, std::initializer_list<LogArg> args);

class EventLog {
 public:
  EventLog() = default;
  // Truncates the file at `path` and writes every later line to it. Without a file the
  // lines are only kept in memory.
  void Open(const QString& path);
  const QString& path() const { return path_; }

  void WriteLog(QStringView format, std::initializer_list<LogArg> args = {});
  const QStringList& LogLines() const { return lines_; }

 private:
  QString TimeStamp();

  QString path_;
  qint64 stampSecond_ = -1;
  QString stampPrefix_;
  QStringList lines_;
  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
};

// The program's log (set up by the main window in FormCreate); every part writes through it.
EventLog& Log();
inline void WriteLog(QStringView format, std::initializer_list<LogArg> args = {}) {
  Log().WriteLog(format, args);
}

}  // namespace hb
