#pragma once
// An aircraft folder to install into, a trash and an undo store of the test's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hbtest/StdFiles.h"
#include "hbtest/TempDir.h"
#include "undo/UndoStore.h"

namespace fixture {

using hbtest::ReadFile;
using hbtest::WriteFile;

inline std::string Lines(const std::vector<std::string>& lines, const std::string& eol) {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

// Every path below a folder with its bytes: "name" for folders, "name=bytes" for files.
inline QStringList Tree(const std::string& folder) {
  QStringList out;
  const QString root = QString::fromStdString(folder);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = path.mid(root.size() + 1);
    if (QFileInfo(path).isDir())
      out << rel;
    else
      out << rel + u'=' + QString::fromLatin1(ReadFile(path.toStdString()));
  }
  out.sort();
  return out;
}

class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    std::filesystem::create_directories(home / "data");
    aircraft = home / "SimObjects/Airplanes/C172";
    std::filesystem::create_directories(aircraft);
  }
  std::string Cfg() const { return aircraft + "/aircraft.cfg"; }
  QString QCfg() const { return QString::fromStdString(Cfg()); }
  std::string TrashFiles() const { return home / "data/Trash/files"; }

  hbtest::TempDir home{"hbinstall"};
  std::string aircraft;
  hb::undo::UndoStore store{QString::fromStdString(home / "state/FSXHangarbook/undo")};
};

}  // namespace fixture
