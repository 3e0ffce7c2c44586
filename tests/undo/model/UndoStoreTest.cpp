// The undo store: steps of many files, kept across runs, bounded, and refused as a whole when
// any file changed since.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>

#include "files/files.h"
#include "hbtest/StdFiles.h"
#include "hbtest/TempDir.h"
#include "undo/UndoStore.h"

namespace hu = hb::undo;

namespace {

constexpr auto& Write = hbtest::WriteFile;
constexpr auto& Read = hbtest::ReadFile;
QByteArray B(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// A step that rewrote each file from "old <i>" to "new <i>".
hu::UndoStep Rewrite(const std::vector<std::string>& paths, const QString& command) {
  hu::UndoStep step;
  step.command = command;
  step.summary = command;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Write(paths[i], "new " + std::to_string(i));
    step.files.push_back({QString::fromStdString(paths[i]),
                          B("old " + std::to_string(i) + "\r\n\xE9"), true,
                          hu::Sha1(B("new " + std::to_string(i)))});
  }
  return step;
}

}  // namespace

TEST(UndoStore, StepOfManyFilesUndoneAsAWholeOrNotAtAll) {
  hbtest::TempDir dir;
  const QString folder = QString::fromStdString(dir / "undo");
  std::vector<std::string> paths{dir / "a.cfg", dir / "b.cfg", dir / "c.cfg"};
  {
    hu::UndoStore store(folder);
    hu::UndoStep step = Rewrite(paths, QStringLiteral("Edit Selected"));
    store.Save(step);
    EXPECT_FALSE(step.id.isEmpty());
  }
  hu::UndoStore store(folder);  // a later run finds it
  ASSERT_TRUE(store.Last());
  EXPECT_EQ(store.Last()->files.size(), 3u);
  Write(paths[1], "someone else");
  const hu::UndoResult refused = store.UndoLast();
  EXPECT_FALSE(refused.done);
  EXPECT_NE(refused.message.indexOf(QStringLiteral("b.cfg")), -1) << refused.message.toStdString();
  EXPECT_EQ(Read(paths[0]), "new 0");  // nothing was put back
  Write(paths[1], "new 1");
  ASSERT_TRUE(store.UndoLast().done);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Read(paths[std::size_t(i)]), "old " + std::to_string(i) + "\r\n\xE9");
  EXPECT_FALSE(store.Last());

  // A command cut short before it reached a file: that file needs nothing.
  hu::UndoStep cut = Rewrite(paths, QStringLiteral("Edit Selected"));
  store.Save(cut);
  Write(paths[2], "old 2\r\n\xE9");
  ASSERT_TRUE(store.UndoLast().done);
  EXPECT_EQ(Read(paths[0]), "old 0\r\n\xE9");
}

TEST(UndoStore, BoundedOldestDropped) {
  hbtest::TempDir dir;
  hu::UndoStore store(QString::fromStdString(dir / "undo"), hu::UndoBounds{3, 1 << 20});
  std::vector<QString> ids;
  for (int i = 0; i < 5; ++i) {
    hu::UndoStep step =
        Rewrite({dir / ("f" + std::to_string(i))}, QStringLiteral("Step %1").arg(i));
    store.Save(step);
    ids.push_back(step.id);
  }
  EXPECT_EQ(store.Ids(), std::vector<QString>(ids.begin() + 2, ids.end()));
  EXPECT_EQ(store.Last()->command, QStringLiteral("Step 4"));
  // By bytes: a big step pushes the older ones out, but the newest always stays.
  hu::UndoStore small(QString::fromStdString(dir / "undo"), hu::UndoBounds{10, 16});
  hu::UndoStep big = Rewrite({dir / "big"}, QStringLiteral("Big"));
  big.files[0].before = QByteArray(100, 'x');
  small.Save(big);
  EXPECT_EQ(small.Ids(), std::vector<QString>{big.id});
  // A save cut short (no step.json) is no step.
  QDir(QString::fromStdString(dir / "undo")).mkdir(QStringLiteral("99999999-999999999-000"));
  EXPECT_EQ(small.Last()->id, big.id);
}

TEST(UndoStore, CreatedFilesAndAddedFolders) {
  hbtest::TempDir dir;
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  std::filesystem::create_directories(dir / "data");
  hu::UndoStore store(QString::fromStdString(dir / "undo"));
  const std::string made = dir / "made.txt";
  Write(made, "made");
  std::filesystem::create_directories(dir / "added/sub");
  Write(dir / "added/sub/x", "x");
  hu::UndoStep step;
  step.command = QStringLiteral("Install Aircraft");
  step.files.push_back({QString::fromStdString(made), {}, false, hu::Sha1("made")});
  step.added.push_back({QString::fromStdString(dir / "added"),
                        hu::FolderFingerprint(QString::fromStdString(dir / "added"))});
  store.Save(step);
  Write(dir / "added/sub/y", "a file the user put there");
  EXPECT_FALSE(store.UndoLast().done);
  std::filesystem::remove(dir / "added/sub/y");
  ASSERT_TRUE(store.UndoLast().done);
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_FALSE(std::filesystem::exists(dir / "added"));
  EXPECT_TRUE(std::filesystem::exists(dir / "data/Trash/files/added/sub/x"));
}

// A step is undone from what the store keeps, each file's old bytes read as it is put back: a
// step loaded without them (as the menu reads it) undoes exactly as one loaded whole, and the
// step the caller names is the one undone, or nothing.
TEST(UndoStore, UndoReadsTheOldBytesFromTheStore) {
  hbtest::TempDir dir;
  hu::UndoStore store(QString::fromStdString(dir / "undo"));
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(dir / ("f" + std::to_string(i) + ".cfg"));
  hu::UndoStep step = Rewrite(paths, QStringLiteral("Edit Selected"));
  store.Save(step);
  store.Update(step);
  const auto light = store.Peek();
  ASSERT_TRUE(light);
  EXPECT_TRUE(light->files.at(3).before.isEmpty());
  EXPECT_EQ(store.Undo(QStringLiteral("20000101-000000000-000")).done, false);  // no such step
  const hu::UndoResult r = store.Undo(*light);
  ASSERT_TRUE(r.done) << r.message.toStdString();
  for (std::size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(Read(paths[i]), "old " + std::to_string(i) + "\r\n\xE9");
  EXPECT_FALSE(store.Peek());
}

// An undo stopped part way says what stands: files of a step without folders stay put back
// (the next try does the rest); a folder that cannot go to the trash puts the files back.
TEST(UndoStore, StoppedPartWaySaysWhatStands) {
  hbtest::TempDir dir;
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  hu::UndoStore store(QString::fromStdString(dir / "undo"));
  std::vector<std::string> paths{dir / "a.cfg", dir / "b.cfg", dir / "c.cfg"};
  hu::UndoStep edit = Rewrite(paths, QStringLiteral("Edit Selected"));
  store.Save(edit);
  hb::files::SetWriteFaultForTesting([&](const std::string& p) { return p != paths[1]; });
  const hu::UndoResult part = store.UndoLast();
  hb::files::SetWriteFaultForTesting({});
  EXPECT_FALSE(part.done);
  EXPECT_TRUE(part.partly);
  EXPECT_NE(part.message.indexOf(QStringLiteral("2 of 3 files")), -1) << part.message.toStdString();
  EXPECT_EQ(Read(paths[1]), "new 1");
  ASSERT_TRUE(store.UndoLast().done);
  EXPECT_EQ(Read(paths[1]), "old 1\r\n\xE9");

  // Install Aircraft's undo where the trash cannot take the folder.
  const std::string made = dir / "made.txt";
  Write(made, "made");
  Write(dir / "added/x", "x");
  hu::UndoStep step;
  step.command = QStringLiteral("Install Aircraft");
  step.files.push_back({QString::fromStdString(made), {}, false, hu::Sha1("made")});
  step.added.push_back({QString::fromStdString(dir / "added"),
                        hu::FolderFingerprint(QString::fromStdString(dir / "added"))});
  store.Save(step);
  Write(dir / "data/Trash/info", "a file where the trash keeps its notes");
  const hu::UndoResult refused = store.UndoLast();
  EXPECT_FALSE(refused.done);
  EXPECT_FALSE(refused.partly);
  EXPECT_NE(refused.message.indexOf(QStringLiteral("Nothing was changed.")), -1)
      << refused.message.toStdString();
  EXPECT_EQ(Read(made), "made");
  EXPECT_EQ(Read(dir / "added/x"), "x");
  EXPECT_TRUE(store.Last());
}
