// The history over the undo store: every kind of step undone and redone byte for byte, a redo
// refused once the files moved on, a new step clearing the redo steps, a dead step seen as such,
// and the steps dropped for room named.
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <functional>
#include <map>

#include "files/files.h"
#include "hbtest/StdFiles.h"
#include "hbtest/TempDir.h"
#include "undo/Trash.h"
#include "undo/UndoStore.h"

namespace fs = std::filesystem;
namespace hu = hb::undo;
using hbtest::ReadFile;
using hbtest::WriteFile;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QByteArray B(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Every file and folder below root with its bytes ("<dir>" for a folder).
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? "<dir>" : ReadFile(e.path().string());
  }
  return out;
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(dir / "data");
    fs::create_directories(fleet);
  }
  hbtest::TempDir dir{"hbhistory"};
  std::string fleet = dir / "fleet";
  QString storeFolder = Q(dir / "state/undo");
};

// One kind of change: makes it in the fleet and gives the step its command would keep.
struct Kind {
  const char* name;
  std::function<void(const std::string& fleet)> setup;
  std::function<hu::UndoStep(const std::string& fleet)> change;
};

std::vector<Kind> Kinds() {
  return {
      {"file rewritten",
       [](const std::string& fleet) { WriteFile(fleet + "/aircraft.cfg", "[fltsim.0]\r\ntitle=Old\r\n"); },
       [](const std::string& fleet) {
         hu::UndoStep s;
         s.command = QStringLiteral("Save");
         s.files.push_back({Q(fleet + "/aircraft.cfg"), B("[fltsim.0]\r\ntitle=Old\r\n"), true,
                            hu::Sha1(B("[fltsim.0]\r\ntitle=New\r\n"))});
         WriteFile(fleet + "/aircraft.cfg", "[fltsim.0]\r\ntitle=New\r\n");
         return s;
       }},
      {"file created", [](const std::string&) {},
       [](const std::string& fleet) {
         hu::UndoStep s;
         s.command = QStringLiteral("Change Thumbnail");
         WriteFile(fleet + "/thumbnail.jpg", "\xFF\xD8\xFFnew");
         s.files.push_back(
             {Q(fleet + "/thumbnail.jpg"), {}, false, hu::Sha1(B("\xFF\xD8\xFFnew"))});
         return s;
       }},
      {"file removed", [](const std::string& fleet) { WriteFile(fleet + "/gone.cfg", "kept\r\n"); },
       [](const std::string& fleet) {
         fs::remove(fleet + "/gone.cfg");
         hu::UndoStep s;
         s.command = QStringLiteral("Remove Callsign");
         s.files.push_back({Q(fleet + "/gone.cfg"), B("kept\r\n"), true, {}});
         return s;
       }},
      {"folder added", [](const std::string&) {},
       [](const std::string& fleet) {
         WriteFile(fleet + "/texture.new/a.dds", "dds");
         hu::UndoStep s;
         s.command = QStringLiteral("Install Texture");
         s.added.push_back(
             {Q(fleet + "/texture.new"), hu::FolderFingerprint(Q(fleet + "/texture.new"))});
         return s;
       }},
      {"folder trashed, file rewritten",
       [](const std::string& fleet) {
         WriteFile(fleet + "/aircraft.cfg", "[fltsim.0]\r\n[fltsim.1]\r\n");
         WriteFile(fleet + "/texture.old/b.dds", "old dds");
       },
       [](const std::string& fleet) {
         hu::UndoStep s;
         s.command = QStringLiteral("Remove Texture");
         s.files.push_back({Q(fleet + "/aircraft.cfg"), B("[fltsim.0]\r\n[fltsim.1]\r\n"), true,
                            hu::Sha1(B("[fltsim.0]\r\n"))});
         WriteFile(fleet + "/aircraft.cfg", "[fltsim.0]\r\n");
         const auto inTrash = hu::MoveToTrash(Q(fleet + "/texture.old"));
         s.trashed.push_back({Q(fleet + "/texture.old"), inTrash.value_or(QString())});
         return s;
       }},
  };
}

}  // namespace

TEST_F(HistoryTest, EveryKindUndoneAndRedoneByteForByte) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    fs::remove_all(fleet);
    fs::create_directories(fleet);
    hu::UndoStore store(storeFolder);
    kind.setup(fleet);
    const auto before = Tree(fleet);
    // The store keeps the step before its command writes; the kinds above write first, which
    // the store does not mind.
    hu::UndoStep step = kind.change(fleet);
    store.Save(step);
    const auto after = Tree(fleet);
    ASSERT_NE(before, after);

    ASSERT_TRUE(store.UndoLast().done);
    EXPECT_EQ(Tree(fleet), before);
    ASSERT_TRUE(store.NextRedo());
    EXPECT_EQ(store.NextRedo()->command, step.command);

    // Redo waits for the files as the undo left them: an outside change refuses it whole.
    WriteFile(fleet + "/outside.txt", "x");
    if (!step.added.empty()) WriteFile(fleet + "/texture.new", "in the way");
    if (!step.files.empty()) WriteFile(step.files[0].path.toStdString(), "someone else");
    const auto touched = Tree(fleet);
    const hu::UndoResult refused = hu::UndoStore(storeFolder).Redo();
    EXPECT_FALSE(refused.done);
    EXPECT_NE(refused.message.indexOf(QStringLiteral("cannot be redone")), -1)
        << refused.message.toStdString();
    EXPECT_EQ(Tree(fleet), touched);
    // The outside changes taken back, nothing else touched.
    fs::remove(fleet + "/outside.txt");
    if (!step.added.empty()) fs::remove(fleet + "/texture.new");
    if (!step.files.empty()) {
      const std::string path = step.files[0].path.toStdString();
      const auto was = before.find(fs::relative(path, fleet).string());
      was == before.end() ? void(fs::remove(path)) : WriteFile(path, was->second);
    }
    ASSERT_EQ(Tree(fleet), before);

    // A later run redoes it, and undoes it again.
    hu::UndoStore later(storeFolder);
    const hu::UndoResult redone = later.Redo();
    ASSERT_TRUE(redone.done) << redone.message.toStdString();
    EXPECT_EQ(Tree(fleet), after);
    EXPECT_FALSE(later.NextRedo());
    ASSERT_TRUE(later.UndoLast().done);
    EXPECT_EQ(Tree(fleet), before);
    ASSERT_TRUE(later.Redo().done);
    EXPECT_EQ(Tree(fleet), after);

    // An undo refused after an outside change writes nothing.
    WriteFile(fleet + "/outside.txt", "x");
    if (!step.files.empty()) WriteFile(step.files[0].path.toStdString(), "someone else");
    if (!step.added.empty()) WriteFile(fleet + "/texture.new/c.dds", "user's");
    if (!step.trashed.empty()) WriteFile(fleet + "/texture.old/c.dds", "user's");
    const auto outside = Tree(fleet);
    EXPECT_FALSE(later.UndoLast().done);
    EXPECT_EQ(Tree(fleet), outside);
    later.Drop(later.Ids().back());
  }
}

TEST_F(HistoryTest, NewStepClearsRedoAndHistoryTellsTheState) {
  hu::UndoStore store(storeFolder);
  WriteFile(fleet + "/a.cfg", "new a");
  hu::UndoStep a;
  a.command = QStringLiteral("Save");
  a.files.push_back({Q(fleet + "/a.cfg"), B("old a"), true, hu::Sha1("new a")});
  store.Save(a);
  ASSERT_TRUE(store.UndoLast().done);
  ASSERT_TRUE(store.NextRedo());
  WriteFile(fleet + "/b.cfg", "new b");
  hu::UndoStep b;
  b.command = QStringLiteral("Change Thumbnail");
  b.files.push_back({Q(fleet + "/b.cfg"), B("old b"), true, hu::Sha1("new b")});
  store.Save(b);
  EXPECT_FALSE(store.NextRedo());
  EXPECT_FALSE(store.Redo().done);

  // A step whose trash entry is gone, above one whose file changed since.
  WriteFile(fleet + "/texture.x/t.dds", "t");
  hu::UndoStep c;
  c.command = QStringLiteral("Remove Texture");
  c.trashed.push_back({Q(fleet + "/texture.x"), *hu::MoveToTrash(Q(fleet + "/texture.x"))});
  store.Save(c);
  fs::remove_all(c.trashed[0].inTrash.toStdString());  // the trash emptied
  WriteFile(fleet + "/b.cfg", "user's b");
  const auto history = store.History();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].step.command, QStringLiteral("Remove Texture"));
  EXPECT_EQ(history[0].state.kind, hu::StepState::Gone);
  EXPECT_EQ(history[0].state.what, Q(fleet + "/texture.x"));
  EXPECT_EQ(history[1].state.kind, hu::StepState::Changed);
  EXPECT_EQ(history[1].state.what, Q(fleet + "/b.cfg"));
  EXPECT_GT(history[1].bytes, 0u);
  EXPECT_TRUE(history[1].time.isValid());
  // The gone step is dropped; the one below is the next to undo, and can be once b is back.
  store.Drop(history[0].step.id);
  WriteFile(fleet + "/b.cfg", "new b");
  EXPECT_EQ(store.History().front().state.kind, hu::StepState::Ready);
  ASSERT_TRUE(store.UndoLast().done);
  EXPECT_EQ(ReadFile(fleet + "/b.cfg"), "old b");
}

TEST_F(HistoryTest, StepsDroppedForRoomAreNamed) {
  hu::UndoStore store(storeFolder, hu::UndoBounds{2, 1 << 20});
  for (int i = 0; i < 4; ++i) {
    const std::string path = fleet + "/f" + std::to_string(i);
    WriteFile(path, "new");
    hu::UndoStep s;
    s.command = QStringLiteral("Step %1").arg(i);
    s.summary = QStringLiteral("of f%1").arg(i);
    s.files.push_back({Q(path), B("old"), true, hu::Sha1("new")});
    store.Save(s);
  }
  EXPECT_EQ(store.History().size(), 2u);
  const auto dropped = hu::UndoStore(storeFolder).DroppedForRoom();
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].command, QStringLiteral("Step 1"));  // newest first
  EXPECT_EQ(dropped[1].summary, QStringLiteral("of f0"));
  EXPECT_TRUE(dropped[0].dropped.isValid());
}
