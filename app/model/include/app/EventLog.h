#pragma once
// The event log: every line of this run, oldest first, each "yyyy-mm-dd hh:nn:ss.zzz " + message.
// The file holds exactly this run's lines: truncated once when opened, then appended to and
// flushed per line (same content as rewriting it whole, linear cost).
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
  // Truncates the file at `path` and writes every later line to it. Without a file the
  // lines are only kept in memory.
  void Open(const QString& path);
  const QString& path() const { return path_; }

  void WriteLog(QStringView format, std::initializer_list<LogArg> args = {});
  // Appends a message already formatted (a line handed over from another thread).
  void WriteMessage(const QString& message);
  const QStringList& LogLines() const { return lines_; }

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
  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
};

// The program's log (set up by the main window in FormCreate); every part writes through it.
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
