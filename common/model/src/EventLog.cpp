#include "common/EventLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace hb {
namespace {

void AppendArg(QString& out, const LogArg* arg, bool twoDigits) {
  if (!arg) return;
  if (const int* n = std::get_if<int>(arg)) {
    QString digits = QString::number(*n < 0 ? -qint64(*n) : qint64(*n));
    if (twoDigits && digits.size() < 2) digits.prepend(QLatin1Char('0'));
    if (*n < 0) digits.prepend(QLatin1Char('-'));
    out += digits;
  } else {
    out += std::get<QString>(*arg);
  }
}

}  // namespace

QString FormatLog(QStringView format, std::initializer_list<LogArg> args) {
  QString out;
  out.reserve(format.size() + 32);
  const LogArg* next = args.begin();
  auto take = [&]() -> const LogArg* { return next != args.end() ? next++ : nullptr; };
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c != QLatin1Char('%') || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const QStringView rest = format.mid(i + 1);
    if (rest.startsWith(QLatin1Char('%'))) {
      out += QLatin1Char('%');
      i += 1;
    } else if (rest.startsWith(QLatin1Char('s')) || rest.startsWith(QLatin1Char('d'))) {
      AppendArg(out, take(), false);
      i += 1;
    } else if (rest.startsWith(u".2d")) {
      AppendArg(out, take(), true);
      i += 3;
    } else {
      out += c;  // not one of ours: kept as written
    }
  }
  return out;
}

void EventLog::Open(const QString& path) {
  path_ = path;
  file_.reset();
  if (path.isEmpty()) return;
  // Truncate once; from here every line is appended and flushed, so the file always
  // holds this run's lines and nothing of an earlier run.
#ifdef Q_OS_WIN
  file_.reset(::_wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wb"));
#else
  file_.reset(std::fopen(QFile::encodeName(path).constData(), "wb"));
#endif
  if (!file_) return;
  for (const QString& line : lines_) {
    const QByteArray bytes = line.toUtf8() + "\r\n";
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file_.get());
  }
  std::fflush(file_.get());
}

// "yyyy-mm-dd hh:nn:ss.zzz ": the local time is worked out once a second, not once a line
// (a build writes tens of thousands of lines).
QString EventLog::TimeStamp() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const qint64 second = now / 1000;
  if (second != stampSecond_ || stampPrefix_.isEmpty()) {
    stampSecond_ = second;
    stampPrefix_ = QDateTime::fromMSecsSinceEpoch(second * 1000)
                       .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss."));
  }
  const int ms = int(now - second * 1000);
  QString stamp = stampPrefix_;
  stamp += QLatin1Char(char('0' + ms / 100));
  stamp += QLatin1Char(char('0' + ms / 10 % 10));
  stamp += QLatin1Char(char('0' + ms % 10));
  stamp += QLatin1Char(' ');
  return stamp;
}

void EventLog::WriteLog(QStringView format, std::initializer_list<LogArg> args) {
  WriteMessage(FormatLog(format, args));
}

void EventLog::WriteMessage(const QString& message) {
  const QString line = TimeStamp() + message;
  // Dropped in halves, so the cost per line stays constant.
  if (lines_.size() >= 2 * kKeptLines) {
    lines_.remove(0, kKeptLines);
    dropped_ += kKeptLines;
  }
  lines_.append(line);
  if (!file_) return;
  const QByteArray bytes = line.toUtf8() + "\r\n";
  std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file_.get());
  if (batching_ == 0) std::fflush(file_.get());
}

QStringList EventLog::LinesSince(qint64 first) const {
  const qint64 from = std::max<qint64>(first - dropped_, 0);
  return from >= lines_.size() ? QStringList() : lines_.mid(qsizetype(from));
}

void EventLog::EndBatch() {
  if (--batching_ == 0 && file_) std::fflush(file_.get());
}

EventLog& Log() {
  static EventLog log;
  return log;
}

namespace {
thread_local LogRedirect* t_redirect = nullptr;
}

LogRedirect::LogRedirect(std::function<void(const QString&)> sink)
    : sink_(std::move(sink)), outer_(t_redirect) {
  t_redirect = this;
}

LogRedirect::~LogRedirect() { t_redirect = outer_; }

void WriteLog(QStringView format, std::initializer_list<LogArg> args) {
  WriteLogMessage(FormatLog(format, args));
}

void WriteLogMessage(const QString& message) {
  if (LogRedirect* redirect = t_redirect) {
    redirect->sink_(message);
    return;
  }
  Log().WriteMessage(message);
}

void WriteLogMessageFromAnyThread(const QString& message) {
  QCoreApplication* app = QCoreApplication::instance();
  if (t_redirect || !app || QThread::currentThread() == app->thread()) {
    WriteLogMessage(message);
    return;
  }
  QMetaObject::invokeMethod(app, [message] { WriteLogMessage(message); }, Qt::QueuedConnection);
}

}  // namespace hb
