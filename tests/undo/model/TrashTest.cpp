// The trash: made where it is missing, never anywhere but in the data folder, never over an
// entry it holds, and a trash that cannot take an entry refuses at once with nothing moved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>

#include "files/files.h"
#include "hbtest/StdFiles.h"
#include "hbtest/TempDir.h"
#include "undo/Trash.h"

namespace fs = std::filesystem;
namespace hu = hb::undo;
using hbtest::ReadFile;
using hbtest::WriteFile;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

int Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Runs in another working folder for its lifetime.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : old_(fs::current_path()) {
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir / "new account/.local/share";  // nothing of it exists yet
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    folder = dir / "Airplanes/My Plane";
    WriteFile(folder + "/aircraft.cfg", "[fltsim.0]\r\n");
  }
  void TearDown() override { hb::files::SetWriteFaultForTesting({}); }
  std::string Trash() const { return data + "/Trash"; }

  hbtest::TempDir dir{"hbtrash"};
  std::string data;
  std::string folder;
};

TEST_F(TrashTest, MadeWhereMissingAndAbsoluteFromAnyWorkingFolder) {
  std::optional<QString> inTrash;
  {
    InFolder elsewhere(dir / "work");
    QString why;
    inTrash = hu::MoveToTrash(Q(folder), &why);
    ASSERT_TRUE(inTrash) << why.toStdString();
    EXPECT_TRUE(fs::is_empty(dir / "work"));  // nothing went into the working folder
  }
  EXPECT_EQ(inTrash->toStdString(), Trash() + "/files/My Plane");
  EXPECT_EQ(ReadFile(Trash() + "/files/My Plane/aircraft.cfg"), "[fltsim.0]\r\n");
  for (const char* sub : {"", "/files", "/info"}) EXPECT_EQ(Mode(Trash() + sub), 0700) << sub;
  const std::string note = ReadFile(Trash() + "/info/My Plane.trashinfo");
  EXPECT_TRUE(
      note.starts_with("[Trash Info]\nPath=" + (dir / "Airplanes/My%20Plane") + "\nDeletionDate="))
      << note;
  EXPECT_FALSE(fs::exists(folder));

  // Back from another working folder: the note goes with it.
  InFolder other(dir / "work2");
  QString why;
  ASSERT_TRUE(hu::RestoreFromTrash(*inTrash, Q(folder), &why)) << why.toStdString();
  EXPECT_EQ(ReadFile(folder + "/aircraft.cfg"), "[fltsim.0]\r\n");
  EXPECT_FALSE(fs::exists(Trash() + "/info/My Plane.trashinfo"));
  // A place recorded without its folder is no place in the trash.
  EXPECT_FALSE(hu::RestoreFromTrash(QStringLiteral("./files/My Plane"), Q(folder), &why));
}

TEST_F(TrashTest, NeverOverAnEntryOfTheSameName) {
  // The name's note is taken, and NAME.2 stands in files/ without a note.
  fs::create_directories(Trash() + "/info");
  WriteFile(Trash() + "/info/My Plane.trashinfo", "someone's");
  fs::create_directories(Trash() + "/files/My Plane.2");
  const auto inTrash = hu::MoveToTrash(Q(folder));
  ASSERT_TRUE(inTrash);
  EXPECT_EQ(inTrash->toStdString(), Trash() + "/files/My Plane.3");
  EXPECT_EQ(ReadFile(Trash() + "/info/My Plane.trashinfo"), "someone's");
  EXPECT_TRUE(fs::is_empty(Trash() + "/files/My Plane.2"));
  EXPECT_FALSE(fs::exists(Trash() + "/info/My Plane.2.trashinfo"));
  EXPECT_TRUE(fs::exists(Trash() + "/info/My Plane.3.trashinfo"));
}

// A folder on another drive goes to that drive's own trash (a rename cannot cross drives).
// Needs a second drive: /dev/shm where it is one.
TEST_F(TrashTest, AnotherDriveHasItsOwnTrash) {
  struct stat shm {
  }, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second drive to remove from (/dev/shm)";
  hbtest::TempDir drive{"/dev/shm/hbtrash"};
  const std::string top = "/dev/shm";
  const std::string trash = top + "/.Trash-" + std::to_string(::getuid());
  const bool hadTrash = fs::exists(trash);
  const std::string aircraft = drive / "Plane";
  WriteFile(aircraft + "/aircraft.cfg", "x");
  QString why;
  const auto inTrash = hu::MoveToTrash(Q(aircraft), &why);
  ASSERT_TRUE(inTrash) << why.toStdString();
  EXPECT_TRUE(inTrash->startsWith(Q(trash + "/files/Plane"))) << inTrash->toStdString();
  EXPECT_FALSE(fs::exists(Trash() + "/files/Plane"));
  EXPECT_TRUE(hu::RestoreFromTrash(*inTrash, Q(aircraft), &why)) << why.toStdString();
  EXPECT_EQ(ReadFile(aircraft + "/aircraft.cfg"), "x");
  if (!hadTrash) fs::remove_all(trash);
}

// A trash that cannot take the entry: refused at once (no name after name), nothing moved,
// no note left, and the reason given.
TEST_F(TrashTest, RefusedAtOnceWithNothingMoved) {
  struct Case {
    const char* what;
    std::function<void(const std::string& trash)> make;
    const char* says;
  };
  const std::vector<Case> cases{
      {"Trash/info is a file", [](const std::string& t) { WriteFile(t + "/info", "x"); },
       "info is no folder"},
      {"Trash/files is a file", [](const std::string& t) { WriteFile(t + "/files", "x"); },
       "files is no folder"},
      {"the data folder is a file",
       [](const std::string& t) {
         fs::remove_all(t);
         fs::remove_all(fs::path(t).parent_path());
         WriteFile(fs::path(t).parent_path(), "x");
       },
       "share is no folder"},
      {"the disk is full",
       [](const std::string&) {
         hb::files::SetWriteFaultForTesting(
             [](const std::string& p) { return !p.ends_with(".trashinfo"); });
       },
       "the trash cannot record it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "new account");
    fs::create_directories(Trash());
    c.make(Trash());
    QString why;
    EXPECT_FALSE(hu::MoveToTrash(Q(folder), &why));
    EXPECT_NE(why.indexOf(QLatin1String(c.says)), -1) << why.toStdString();
    EXPECT_EQ(ReadFile(folder + "/aircraft.cfg"), "[fltsim.0]\r\n");
    for (const char* sub : {"/info", "/files"})
      if (fs::is_directory(Trash() + sub)) {
        EXPECT_TRUE(fs::is_empty(Trash() + sub)) << sub;
      }
    hb::files::SetWriteFaultForTesting({});
  }
}

}  // namespace
