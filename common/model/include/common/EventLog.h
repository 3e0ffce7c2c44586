#pragma once
// The event log: each line "yyyy-mm-dd hh:nn:ss.zzz " + message. The file is the record: it holds
// exactly this run's lines, truncated once when opened, then appended to and flushed per line
// (same content as rewriting it whole, linear cost). Memory keeps only the latest lines, so a
// long run with many rebuilds does not grow without bound.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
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
  // The lines kept in memory: at least the last kKeptLines, at most twice as many.
  static constexpr qsizetype kKeptLines = 2048;

  // Truncates the file at `path`, writes the lines kept so far and every later line to it.
  // Without a file the lines are only kept in memory.
  void Open(const QString& path);
  const QString& path() const { return path_; }

  void WriteLog(QStringView format, std::initializer_list<LogArg> args = {});
  // Appends a message already formatted (a line handed over from another thread).
  void WriteMessage(const QString& message);
  // The latest lines, oldest first (see kKeptLines).
  const QStringList& LogLines() const { return lines_; }
  // Lines written since this log was made; the number the next line will have.
  qint64 LineCount() const { return dropped_ + lines_.size(); }
  // The kept lines numbered `first` (a LineCount taken earlier) and later.
  QStringList LinesSince(qint64 first) const;

  // While one lives, lines are flushed to the file when it ends rather than one write each
  // (a build hands over tens of thousands in a few slices).
  class Batch {
   public:
    explicit Batch(EventLog& log) : log_(log) { ++log_.batching_; }
    ~Batch() { log_.EndBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    EventLog& log_;
  };

 private:
  void EndBatch();
  int batching_ = 0;
  QString TimeStamp();

  QString path_;
  qint64 stampSecond_ = -1;
  QString stampPrefix_;
  QStringList lines_;
  qint64 dropped_ = 0;  // lines no longer kept in memory
  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
};

// The program's log (opened by the main window when it starts); every part writes through it.
// It belongs to the UI thread.
EventLog& Log();

// One line to the log, or to the sink of this thread's LogRedirect.
void WriteLog(QStringView format, std::initializer_list<LogArg> args = {});
// The same for a line already formatted (by FormatLog, on another thread).
void WriteLogMessage(const QString& message);
// The same from any thread: from one that is neither the UI thread nor redirected (a worker,
// the thumbnail cache's writer) the line goes to the UI thread's event loop.
void WriteLogMessageFromAnyThread(const QString& message);

// While one lives on a thread, the lines that thread writes go to its sink, formatted, instead
// of the log: a build running on a thread of its own hands them to the UI thread that way.
class LogRedirect {
 public:
  explicit LogRedirect(std::function<void(const QString& message)> sink);
  ~LogRedirect();
  LogRedirect(const LogRedirect&) = delete;
  LogRedirect& operator=(const LogRedirect&) = delete;

 private:
  friend void WriteLogMessage(const QString& message);
  std::function<void(const QString&)> sink_;
  LogRedirect* outer_;
};

}  // namespace hb
