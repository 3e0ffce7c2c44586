// Text values of the settings file keep every character, in the file's own encoding.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/SettingsText.h"
#include "files/files.h"
#include "text/inifile.h"

namespace {

struct Case {
  const char* name;
  std::string file;     // before
  QString value;        // written, then read back
  std::string stored;   // the value's bytes in the file
};

TEST(SettingsText, RoundTripsInTheFilesEncoding) {
  const QString cyrillic = QString::fromUtf8("/home/\xd0\xbf\xd0\xb8\xd0\xbb\xd0\xbe\xd1\x82/FSX/");
  const QString accented = QString::fromUtf8("/jeux/A\xc3\xa9roports/");
  const Case cases[] = {
      {"new file, plain text", "", "/sim/FSX/", "/sim/FSX/"},
      {"new file, Windows-1252 text", "", accented, "/jeux/A\xe9roports/"},
      {"ASCII file, text 1252 cannot hold", "[Global]\r\nX=1\r\n", cyrillic,
       "/home/\xd0\xbf\xd0\xb8\xd0\xbb\xd0\xbe\xd1\x82/FSX/"},
      {"UTF-8 file", "[Global]\r\nX=\xc3\xa9\r\n", accented, "/jeux/A\xc3\xa9roports/"},
      {"Windows-1252 file", "[Global]\r\nX=\xe9\r\n", accented, "/jeux/A\xe9roports/"},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("s.ini").toStdString();
    if (!c.file.empty()) hb::files::AtomicWriteFile(path, c.file);
    hb::ini::IniFile settings(path, hb::ini::IniFile::Reload::OnChange);
    hb::WriteSettingText(settings, "Directories", "Dir0", c.value);
    EXPECT_EQ(settings.ReadString("Directories", "Dir0", ""), c.stored) << c.name;
    EXPECT_EQ(hb::ReadSettingText(settings, "Directories", "Dir0"), c.value) << c.name;
    const hb::ini::IniFile reread(path);
    EXPECT_EQ(hb::ReadSettingText(reread, "Directories", "Dir0"), c.value) << c.name;
    EXPECT_EQ(hb::ReadSettingText(reread, "Directories", "Missing", "def"), QString("def"));
  }
}

}  // namespace

namespace {

// One Ok writes several values in turn: a first one that Windows-1252 holds must not fix the
// file's encoding before a later one that it cannot hold.
TEST(SettingsText, ValuesWrittenTogetherShareOneEncoding) {
  const QString accented = QString::fromUtf8("/jeux/A\xc3\xa9roports/");
  const QString cyrillic = QString::fromUtf8("/home/\xd0\xbf\xd0\xb8\xd0\xbb\xd0\xbe\xd1\x82/");
  QTemporaryDir dir;
  const std::string path = dir.filePath("s.ini").toStdString();
  hb::files::AtomicWriteFile(path, "[Directories]\r\nDirCount=0\r\n");
  hb::ini::IniFile settings(path, hb::ini::IniFile::Reload::OnChange);
  const QStringList values{accented, cyrillic};
  const hb::text::Encoding enc = hb::SettingsEncodingFor(settings, values);
  EXPECT_EQ(enc, hb::text::Encoding::Utf8);
  hb::WriteSettingText(settings, "Directories", "Dir0", accented, enc);
  hb::WriteSettingText(settings, "Directories", "Dir1", cyrillic, enc);
  const hb::ini::IniFile reread(path);
  EXPECT_EQ(hb::ReadSettingText(reread, "Directories", "Dir0"), accented);
  EXPECT_EQ(hb::ReadSettingText(reread, "Directories", "Dir1"), cyrillic);
  // Text that Windows-1252 holds keeps an ASCII file in Windows-1252.
  EXPECT_EQ(hb::SettingsEncodingFor(hb::ini::IniFile(dir.filePath("new.ini").toStdString()),
                                    QStringList{accented}),
            hb::text::Encoding::Windows1252);
}

}  // namespace
