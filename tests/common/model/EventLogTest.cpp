#include "common/EventLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/AppPaths.h"
#include "hbtest/QtFiles.h"

using hbtest::ReadAll;
using hbtest::WriteAll;

namespace {

TEST(FormatLog, FillsEachSpecifier) {
  struct Case {
    const char16_t* format;
    std::initializer_list<hb::LogArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {u"(D) Path %s", {QStringLiteral("/sim/")}, "(D) Path /sim/"},
      {u"  (->) Aircraft Texture (%.2d) %s",
       {3, QStringLiteral("Air France")},
       "  (->) Aircraft Texture (03) Air France"},
      {u"(%.2d)", {12}, "(12)"},
      {u"(%.2d)", {123}, "(123)"},
      {u"(%.2d)", {-5}, "(-05)"},
      {u"(%.2d)", {0}, "(00)"},
      {u"SX=%d NX=%d", {-2, 14}, "SX=-2 NX=14"},
      {u"FSXHangarbook (Version %d.%d.%d Build %d)",
       {1, 5, 4, 22},
       "FSXHangarbook (Version 1.5.4 Build 22)"},
      {u"100%% %s", {QStringLiteral("done")}, "100% done"},
      {u"no args %s", {}, "no args "},
      {u"kept %x and %", {}, "kept %x and %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hb::FormatLog(QStringView(c.format), c.args), QString::fromUtf8(c.expected))
        << QString::fromUtf16(c.format).toStdString();
  }
}

TEST(EventLog, TruncatesOnceThenAppendsEveryLineWithCrLf) {
  QTemporaryDir dir;
  const QString path = dir.filePath("FSXHangarbook.log");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("line of an earlier run\r\n");
  }
  hb::EventLog log;
  log.WriteLog(u"FSXHangarbook (Version %d.%d.%d Build %d)", {1, 5, 4, 22});  // before Open
  log.Open(path);
  log.WriteLog(u"(C) Path %s", {QStringLiteral("/sim/Caf\u00e9/aircraft.cfg")});
  log.WriteLog(u"Deallocating Application.");

  ASSERT_EQ(log.LogLines().size(), 3);
  const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )"));
  for (const QString& line : log.LogLines())
    EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
  EXPECT_EQ(log.LogLines()[0].mid(24), QStringLiteral("FSXHangarbook (Version 1.5.4 Build 22)"));

  // The file holds exactly this run's lines, each with CR LF, flushed as written.
  const QByteArray file = ReadAll(path);
  QByteArray expected;
  for (const QString& line : log.LogLines()) expected += line.toUtf8() + "\r\n";
  EXPECT_EQ(file, expected);
  EXPECT_FALSE(file.contains("earlier run"));
  EXPECT_TRUE(file.contains("Caf\xc3\xa9"));

  // A second run starts the file afresh.
  hb::EventLog second;
  second.Open(path);
  second.WriteLog(u"Allocation Application");
  EXPECT_EQ(ReadAll(path), second.LogLines()[0].toUtf8() + "\r\n");
}

TEST(EventLog, UnwritableFileKeepsLinesInMemory) {
  hb::EventLog log;
  log.Open(QStringLiteral("/nonexistent-folder-hb/x.log"));
  log.WriteLog(u"still %d", {1});
  ASSERT_EQ(log.LogLines().size(), 1);
  EXPECT_TRUE(log.LogLines()[0].endsWith(QStringLiteral("still 1")));
}

// A long run (a rebuild writes tens of thousands of lines) keeps only the latest lines in
// memory; the file still gets every one, and lines are found again by their number.
TEST(EventLog, KeepsOnlyTheLatestLinesInMemoryAndEveryLineInTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("FSXHangarbook.log");
  hb::EventLog log;
  log.Open(path);
  const int total = int(hb::EventLog::kKeptLines) * 5 + 17;
  qint64 mark = -1;
  for (int i = 0; i < total; ++i) {
    if (i == total - 10) mark = log.LineCount();
    log.WriteLog(u"line %d", {i});
  }
  EXPECT_EQ(log.LineCount(), total);
  EXPECT_GE(log.LogLines().size(), hb::EventLog::kKeptLines);
  EXPECT_LE(log.LogLines().size(), 2 * hb::EventLog::kKeptLines);
  EXPECT_TRUE(log.LogLines().last().endsWith(QStringLiteral("line %1").arg(total - 1)));
  const QStringList tail = log.LinesSince(mark);
  ASSERT_EQ(tail.size(), 10);
  EXPECT_TRUE(tail.first().endsWith(QStringLiteral("line %1").arg(total - 10)));
  EXPECT_EQ(log.LinesSince(0).size(), log.LogLines().size());  // what is gone stays gone
  EXPECT_TRUE(log.LinesSince(log.LineCount()).isEmpty());

  const QList<QByteArray> lines = ReadAll(path).split('\n');
  ASSERT_EQ(lines.size(), total + 1);  // the last line end leaves an empty piece
  EXPECT_TRUE(lines[0].endsWith("line 0\r"));
  EXPECT_TRUE(
      lines[total - 1].endsWith(QByteArray("line " + QByteArray::number(total - 1) + "\r")));
}

TEST(AppPaths, BesideTheExecutableWhenWritableElsePerUser) {
  QTemporaryDir dir;
  const hb::AppPaths beside = hb::ResolveAppPaths(dir.filePath("FSXHangarbook"));
  EXPECT_EQ(beside.settingsFile, dir.filePath("FSXHangarbook.ini"));
  EXPECT_EQ(beside.logFile, dir.filePath("FSXHangarbook.log"));
  EXPECT_EQ(beside.dumpFile, dir.filePath("FSXHangarbook.adb"));
  EXPECT_EQ(beside.exeFolder, dir.path() + "/");
  EXPECT_EQ(hb::ResolveAppPaths(dir.filePath("FSXHangarbook.exe")).logFile,
            dir.filePath("FSXHangarbook.log"));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());  // probe removed

  // A folder that cannot take files (here: one that does not exist, as root can write anywhere).
  QStandardPaths::setTestModeEnabled(true);
  const hb::AppPaths user = hb::ResolveAppPaths(dir.filePath("missing/FSXHangarbook"));
  const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  QStandardPaths::setTestModeEnabled(false);
  EXPECT_EQ(user.settingsFile, config + "/FSXHangarbook.ini");
  EXPECT_EQ(user.logFile, data + "/FSXHangarbook.log");
  EXPECT_EQ(user.dumpFile, data + "/FSXHangarbook.adb");
  EXPECT_TRUE(QDir(config).exists());
  EXPECT_TRUE(QDir(data).exists());
}

}  // namespace
