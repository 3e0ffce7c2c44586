// Every command that rewrites a file in place keeps its step in the one store: the detail
// page's Save, Change Thumbnail, Renumber and a callsign write. For each: the change, Undo (the
// folder byte for byte as before), Redo (as after the change), and an Undo refused after an
// outside change, nothing written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <map>

#include "callsigns/CallsignFile.h"
#include "catalogue/Catalogue.h"
#include "check/CatalogueCheck.h"
#include "hbtest/Images.h"
#include "hbtest/StdFiles.h"
#include "hbtest/TempDir.h"
#include "pages/SaveEdits.h"
#include "pages/Thumbnail.h"
#include "text/inifile.h"
#include "undo/FileStep.h"
#include "undo/UndoStore.h"

namespace fs = std::filesystem;
namespace hu = hb::undo;
using hbtest::ReadFile;
using hbtest::WriteFile;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string()] =
        e.is_directory() ? "<dir>" : ReadFile(e.path().string());
  return out;
}

const std::string kCfg = "[General]\r\natc_type=BOEING\r\n[fltsim.0]\r\ntitle=KLM\r\n"
                         "texture=KLM\r\n[fltsim.2]\r\ntitle=Martinair\r\n";

struct Writer {
  const char* name;
  std::string file;  // below the aircraft folder: what the command rewrites
  // Makes the change in folder (ending in '/'), keeping its step in store.
  std::function<void(const std::string& folder, hu::UndoStore& store)> change;
};

std::vector<Writer> Writers() {
  return {
      {"Save", "aircraft.cfg",
       [](const std::string& folder, hu::UndoStore& store) {
         hb::ini::IniFile ini(folder + "aircraft.cfg");
         hu::FileStep step(&store, QStringLiteral("Save of Boeing KLM"));
         hb::pages::SaveSectionEdits(ini, "fltsim.0", {{"title", "KLM Royal Dutch"}}, &step);
       }},
      {"Change Thumbnail", "texture.KLM/thumbnail.jpg",
       [](const std::string& folder, hu::UndoStore& store) {
         const std::string picture = folder + "../new.jpg";
         const QByteArray jpeg = hbtest::JpegBytes(400, 100, Qt::blue);
         WriteFile(picture, jpeg.toStdString());
         hb::ThumbnailRecord record;
         record.Folder = Q(folder);
         record.ThumbnailFile = Q(folder + "texture.KLM/thumbnail.jpg");
         hu::FileStep step(&store, QStringLiteral("Change Thumbnail of Boeing KLM"));
         QString why;
         ASSERT_TRUE(hb::pages::ReplaceThumbnail(Q(picture), record, &step, &why))
             << why.toStdString();
       }},
      {"Renumber", "aircraft.cfg",
       [](const std::string& folder, hu::UndoStore& store) {
         const std::string path = folder + "aircraft.cfg";
         const std::string bytes = ReadFile(path);
         hb::check::RenumberPlan plan{Q(path), hb::check::StampOf(path, bytes),
                                      hb::check::PlanRenumber(bytes)};
         hu::FileStep step(&store, QStringLiteral("Renumber of A01"));
         ASSERT_EQ(hb::check::Renumber(plan, &step), hb::check::RenumberResult::Written);
       }},
      {"Remove Callsign", "airlines.cfg",
       [](const std::string& folder, hu::UndoStore& store) {
         hb::text::Encoding enc = hb::text::Encoding::Windows1252;
         hu::FileStep step(&store, QStringLiteral("Remove Callsign KLM"));
         hb::callsigns::WriteFile(Q(folder + "airlines.cfg"), {QStringLiteral("MARTINAIR")}, enc,
                                  true, false, &step);
       }},
  };
}

}  // namespace

TEST(Writers, EachUndoneRedoneAndRefusedAfterAnOutsideChange) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    hbtest::TempDir dir{"hbwriters"};
    const std::string folder = dir / "A01/";
    WriteFile(folder + "aircraft.cfg", kCfg);
    WriteFile(folder + "texture.KLM/thumbnail.jpg", hbtest::JpegBytes(256, 128).toStdString());
    WriteFile(folder + "airlines.cfg", "KLM\r\nMARTINAIR\r\n");
    hu::UndoStore store(Q(dir / "undo"));
    const auto before = Tree(folder);

    w.change(folder, store);
    const auto after = Tree(folder);
    ASSERT_NE(after, before);
    ASSERT_EQ(store.Ids().size(), 1u);
    EXPECT_EQ(store.Peek()->files.size(), 1u);

    ASSERT_TRUE(store.UndoLast().done);
    EXPECT_EQ(Tree(folder), before);
    ASSERT_TRUE(store.Redo().done);
    EXPECT_EQ(Tree(folder), after);

    WriteFile(folder + w.file, "someone else's bytes");
    const auto outside = Tree(folder);
    const hu::UndoResult refused = store.UndoLast();
    EXPECT_FALSE(refused.done);
    EXPECT_NE(refused.message.indexOf(QFileInfo(Q(w.file)).fileName()), -1)
        << refused.message.toStdString();
    EXPECT_EQ(Tree(folder), outside);
  }
}

// A step that cannot be kept refuses the write: nothing changes.
TEST(Writers, NoStepNoWrite) {
  hbtest::TempDir dir{"hbwriters"};
  const std::string folder = dir / "A01/";
  WriteFile(folder + "aircraft.cfg", kCfg);
  WriteFile(dir / "undo", "a file where the store's folder should be");
  hu::UndoStore store(Q(dir / "undo"));
  hb::ini::IniFile ini(folder + "aircraft.cfg");
  hu::FileStep step(&store, QStringLiteral("Save of Boeing KLM"));
  EXPECT_ANY_THROW(hb::pages::SaveSectionEdits(ini, "fltsim.0", {{"title", "X"}}, &step));
  EXPECT_EQ(ReadFile(folder + "aircraft.cfg"), kCfg);
}
