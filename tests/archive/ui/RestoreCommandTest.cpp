// Backup and restore in the window: round trips of both modes through the real svt32 and the
// restore command, hostile and damaged archives, failures part-way, and Cancel of a backup.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "hbtest/ArchiveFixture.h"
#include "Commands.h"
#include "archive/BackupCommand.h"
#include "archive/RestoreCommand.h"
#include "files/fileio.h"
#include "files/files.h"
#include "hbtest/QtFiles.h"
#include "archive/svt.h"
#include "archive/svt_reader.h"

using hbtest::FakeMainWindow;
using hbtest::ReadAll;
using hbtest::WriteAll;

namespace {

// Every file below root with its bytes, relative with '/'.
QMap<QString, QByteArray> Tree(const QString& root) {
  // A map sorted by path, so two trees compare equal when they hold the same files with the same
  // bytes. Folders are not recorded: an empty folder left behind does not show here and needs a
  // check of its own.
  QMap<QString, QByteArray> out;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    out.insert(QDir(root).relativeFilePath(path), ReadAll(path));
  }
  return out;
}

// The size is passed along because the data holds zero bytes, at which a plain C string would end.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// What the confirmation showed.
struct Shown {
  // Copies of the dialog's texts, taken while it is alive, so the tests can compare them after the
  // command has ended. A test reads calls to tell a dialog that never came from one that was
  // declined.
  QString mode, members, size, target, summary;
  QStringList replaced;
  int calls = 0;
};

// A create call that waits until released, then writes a file into the target folder, as the
// library would.
std::mutex g_mu;
// Signals a change of g_release, which is read and written under g_mu.
std::condition_variable g_cv;
bool g_release = false;
// Atomic, because the test reads it without the lock while the worker may be setting it.
std::atomic<bool> g_finished{false};
// Answers the question for the name at once, so the save dialog can come up, and blocks on the
// call that creates the archive until the test sets g_release. That gives the test a library call
// that is certain to be still running when Cancel is pressed.
std::int32_t SVT_CALL SlowCreate(const char*, const char** target, std::int32_t, std::int32_t,
                                 std::int32_t nameOnly) {
  static const char name[] = "Cessna_C172.svt";
  if (nameOnly == 1) {
    *target = name;
    return SVT_OK;
  }
  std::unique_lock lock(g_mu);
  g_cv.wait(lock, [] { return g_release; });
  // On this call target is an input, the folder to write into. The name is appended directly, so
  // the folder has to end with a separator.
  QFile f(QFile::decodeName(*target) + "Cessna_C172.svt");
  f.open(QIODevice::WriteOnly);
  f.write("late archive");
  f.close();
  // Set after the file is closed, so a test that sees true knows that the late archive was really
  // written.
  g_finished = true;
  return SVT_OK;
}

}  // namespace

// The tests share one aircraft folder and change it freely. initTestCase takes a snapshot of it in
// original_, and cleanup writes the folder anew from that, so no test depends on what an earlier
// one did.
class RestoreCommandTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir tmp_;
  QString aircraft_;  // with '/'
  QString out_;
  QMap<QString, QByteArray> original_;

  void Catalogue(FakeMainWindow& ctx) {
    hb::TreeNode* plane = ctx.catalogue.Database.AddChild(&ctx.catalogue.Database);
    plane->Name = u"aircraft";
    // Two variations of one aircraft, both naming the same file and told apart by TextureId. The
    // ids match the section numbers in Aircraft.cfg, so 1 is Green.
    for (auto [id, texture] : {std::pair{u"0", u"Red"}, std::pair{u"1", u"Green"}}) {
      hb::TreeNode* v = plane->AddChild(plane);
      v->Name = u"airprop";
      v->AddAttribute(u"FileName", QString(aircraft_ + "aircraft.cfg").toStdU16String());
      v->AddAttribute(u"TextureId", id);
      v->AddAttribute(u"texture", texture);
    }
    ctx.hasSelection = true;
    ctx.selected = hb::NewItemRef(0, 1, 0);  // the Green variation
  }

  // Restores `archive`, confirming; returns what the dialog showed.
  Shown Restore(FakeMainWindow& ctx, const QString& archive, bool confirm = true,
                std::shared_ptr<hb::undo::UndoStore> store = {}) {
    Shown shown;
    // Appended behind what is already queued, so an answer meant for an earlier dialog has to be
    // used up by now. Otherwise the restore would open that file instead.
    ctx.dialogs.files.push_back(archive);
    ImportBackup(ctx, [&](hb::RestoreDialog& d) {
      ++shown.calls;
      shown.mode = d.modeLabel->text();
      shown.members = d.filesLabel->text();
      shown.size = d.sizeLabel->text();
      shown.target = d.targetLabel->text();
      shown.summary = d.replacedLabel->text();
      for (int i = 0; i < d.replacedList->count(); ++i)
        shown.replaced << d.replacedList->item(i)->text();
      // With HB_SHOTS set to a folder, the dialog is also saved there as a picture. The first five
      // characters of the mode text tell the files apart: "Whole aircraft (mode 0)" gives
      // restore-Whole.png.
      if (qEnvironmentVariableIsSet("HB_SHOTS")) {
        d.show();
        d.grab().save(qEnvironmentVariable("HB_SHOTS") + "/restore-" + shown.mode.left(5) + ".png");
      }
      // This function takes the place of running the dialog, so its return value is the user's
      // answer.
      return confirm ? int(QDialog::Accepted) : int(QDialog::Rejected);
    }, std::move(store));
    return shown;
  }

  // Gives an empty text when no message was shown, so a test that looks for words in it fails with
  // a readable result instead of reading from an empty list.
  QString LastMessage(const FakeMainWindow& ctx) {
    const auto m = ctx.Calls("ShowMessage");
    return m.empty() ? QString() : m.back().text;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(tmp_.isValid());
    svt::Initialize();
    QVERIFY(svt::Library().createArchive);
    aircraft_ = tmp_.filePath("SimObjects/Airplanes/C172/");
    WriteAll(aircraft_ + "Aircraft.cfg",
             "[fltsim.0]\r\ntitle=Cessna Red\r\nsim=C172\r\ntexture=Red\r\n"
             "[fltsim.1]\r\ntitle=Cessna Green\r\ntexture=Green\r\n"
             "[General]\r\natc_type=Cessna\r\n");
    WriteAll(aircraft_ + "model/c172.mdl", Bytes(fx::MixedBytes(300'000, 1)));
    WriteAll(aircraft_ + "texture.Red/c172_t.bmp", Bytes(fx::MixedBytes(50'000, 2)));
    WriteAll(aircraft_ + "texture.Green/c172_t.bmp", Bytes(fx::MixedBytes(50'000, 3)));
    WriteAll(aircraft_ + "texture.Green/thumbnail.jpg", QByteArray(100, 'j'));
    // Taken after the last file is written; cleanup and the comparisons rest on it being complete.
    original_ = Tree(aircraft_);
  }

  void init() {
    out_ = tmp_.filePath("out");
    QDir(out_).removeRecursively();
    QVERIFY(QDir().mkpath(out_));
    // The write fault and the restore options are global and may hold functions that refer to
    // locals of a test. Clearing them here keeps a test that stopped early from passing its
    // settings on to the next.
    hb::files::SetWriteFaultForTesting({});
    hb::SetRestoreOptionsForTesting({});
  }

  // QtTest calls this after each test and data row, failed ones included. The folder is removed
  // before it is written again, so files that a test added go away too.
  void cleanup() {
    // Every test leaves the aircraft as it was made.
    QDir(aircraft_).removeRecursively();
    for (auto it = original_.begin(); it != original_.end(); ++it)
      WriteAll(aircraft_ + it.key(), it.value());
  }

  void roundTrip_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("folder");  // what the archive covers, below the aircraft
    QTest::newRow("whole aircraft") << 0 << "";
    QTest::newRow("texture variation") << 1 << "texture.Green/";
  }

  // Makes a backup, damages the folder in three ways and restores. A changed file must come back,
  // a missing one must be made again, and a file the archive does not know must stay.
  void roundTrip() {
    QFETCH(int, mode);
    QFETCH(QString, folder);
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Catalogue(ctx);
    hbtest::Library().RegisterProgress(ctx, &ctx.window);
    const QString archive =
        out_ + (mode == 0 ? "/Cessna_C172.svt" : "/Cessna_C172_Cessna Green.svt");
    ctx.dialogs.files.push_back(archive);
    CreateArchive(ctx, mode);
    hbtest::Library().UnregisterProgress();
    QVERIFY2(QFile::exists(archive), qPrintable(LastMessage(ctx)));

    // The user changes a file, removes one, and adds one of their own.
    WriteAll(aircraft_ + "texture.Green/c172_t.bmp", "repainted");
    // Each mode loses a file that its own archive covers, as a texture backup could not bring back
    // the model.
    QFile::remove(aircraft_ + folder + (mode == 0 ? "model/c172.mdl" : "thumbnail.jpg"));
    WriteAll(aircraft_ + folder + "mine.txt", "kept");

    const Shown shown = Restore(ctx, archive);
    QCOMPARE(shown.calls, 1);
    QCOMPARE(shown.mode, mode == 0 ? QStringLiteral("Whole aircraft (mode 0)")
                                   : QStringLiteral("One texture variation (mode 1)"));
    QCOMPARE(shown.members, mode == 0 ? QStringLiteral("5") : QStringLiteral("2"));
    // The sum of the unpacked members. The whole aircraft is 300000 + 50000 + 50000 + 100 bytes
    // plus 128 for Aircraft.cfg, which makes 400228; the Green folder alone is 50000 + 100.
    QVERIFY2(shown.size.startsWith(mode == 0 ? "400228 bytes" : "50100 bytes"),
             qPrintable(shown.size));
    // In mode 1 the target is the texture folder itself, and the names in the list below are
    // relative to it: c172_t.bmp and not texture.Green/c172_t.bmp.
    QCOMPARE(shown.target, QDir::toNativeSeparators(aircraft_ + folder));
    // What differs and what is missing, each counted; the files that are the same are not
    // listed.
    QCOMPARE(shown.summary,
             mode == 0 ? QStringLiteral("Of 5 files, 1 differs from the backup and will be "
                                        "replaced, 1 is missing and will be restored, 3 are the "
                                        "same:")
                       : QStringLiteral("Of 2 files, 1 differs from the backup and will be "
                                        "replaced, 1 is missing and will be restored:"));
    QStringList replaced =
        mode == 0 ? QStringList{"model/c172.mdl (missing)", "texture.Green/c172_t.bmp"}
                  : QStringList{"c172_t.bmp", "thumbnail.jpg (missing)"};
    for (auto& r : replaced) r = QDir::toNativeSeparators(r);
    QCOMPARE(shown.replaced, replaced);

    // A restore adds and replaces but does not delete, so the result is the original tree plus the
    // user's own file.
    auto expected = original_;
    expected.insert(folder + "mine.txt", "kept");
    QCOMPARE(Tree(aircraft_), expected);  // byte for byte
    QVERIFY2(LastMessage(ctx).contains(QStringLiteral("files were restored")),
             qPrintable(LastMessage(ctx)));
    QCOMPARE(ctx.initializeCount, 1);  // the catalogue rebuilt, without a question
    QVERIFY(ctx.Calls("AskYesNo").empty());
  }

  // The restore keeps what it replaces: Undo gives back the user's files and takes away the
  // folder it made, Redo restores again; past the store's bound it asks and keeps nothing.
  void restoreUndoneAndRedone() {
#ifdef Q_OS_WIN
    {
      // Undo moves the folders the restore made to the Recycle Bin; Wine has none for its drives.
      const QString probe = tmp_.filePath("trash-probe");
      WriteAll(probe, "x");
      if (!QFile::moveToTrash(probe)) QSKIP("no Recycle Bin here (Wine)");
    }
#endif
    // On Linux the trash lies below this folder, so what Undo throws away ends up in the test's
    // temporary folder and not in the user's trash.
    qputenv("XDG_DATA_HOME", tmp_.filePath("data").toUtf8());
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Catalogue(ctx);
    hbtest::Library().RegisterProgress(ctx, &ctx.window);
    const QString archive = out_ + "/Cessna_C172.svt";
    ctx.dialogs.files.push_back(archive);
    CreateArchive(ctx, 0);
    hbtest::Library().UnregisterProgress();
    QVERIFY(QFile::exists(archive));
    WriteAll(aircraft_ + "texture.Green/c172_t.bmp", "repainted");
    QFile::remove(aircraft_ + "model/c172.mdl");
    // The whole folder goes, not just its file, so the restore has to make a folder that Undo must
    // take away again.
    QVERIFY(QDir(aircraft_ + "texture.Red").removeRecursively());
    const auto users = Tree(aircraft_);

    auto store = std::make_shared<hb::undo::UndoStore>(tmp_.filePath("undo"));
    Restore(ctx, archive, true, store);
    QCOMPARE(Tree(aircraft_), original_);
    const auto step = store->Peek();
    QVERIFY(step);
    QCOMPARE(step->command, QStringLiteral("Import Backup of Cessna_C172.svt"));
    const auto undone = store->UndoLast();
    QVERIFY2(undone.done, qPrintable(undone.message));
    QCOMPARE(Tree(aircraft_), users);
    // Tree lists files and would not notice an empty folder, hence the separate look.
    QVERIFY(!QFileInfo::exists(aircraft_ + "texture.Red"));
    QVERIFY(store->Redo().done);
    QCOMPARE(Tree(aircraft_), original_);
    // Changed since: refused, nothing written.
    WriteAll(aircraft_ + "texture.Green/c172_t.bmp", "the user again");
    // The file no longer holds what the restore wrote. Undoing would overwrite the user's newer
    // work, so the step has to be refused as a whole, leaving the other files alone too.
    const auto outside = Tree(aircraft_);
    QVERIFY(!store->UndoLast().done);
    QCOMPARE(Tree(aircraft_), outside);
    store->Drop(store->Ids().back());

    // More than the store keeps: asked first; No writes nothing, Yes restores without a step.
    auto small = std::make_shared<hb::undo::UndoStore>(tmp_.filePath("undo-small"),
                                                       hb::undo::UndoBounds{20, 1000});
    WriteAll(aircraft_ + "model/c172.mdl", "a different model");
    const auto before = Tree(aircraft_);
    ctx.dialogs.yesNo = {false};
    Restore(ctx, archive, true, small);
    // The calls are counted over the whole life of ctx, so 1 also shows that the first restore,
    // into the larger store, asked nothing.
    QCOMPARE(ctx.Calls("AskYesNo").size(), size_t(1));
    QVERIFY2(ctx.Calls("AskYesNo").back().text.contains(QStringLiteral("without a way to undo")),
             qPrintable(ctx.Calls("AskYesNo").back().text));
    QCOMPARE(Tree(aircraft_), before);
    ctx.dialogs.yesNo = {true};
    Restore(ctx, archive, true, small);
    QCOMPARE(Tree(aircraft_), original_);
    // The restore went ahead after Yes, but no step was recorded, as the question had said.
    QVERIFY(small->Ids().empty());
  }

  // A Prepar3D aircraft described by its sim.cfg: the whole-aircraft backup finds its folder
  // as one with an aircraft.cfg does.
  void wholeAircraftOfASimCfgFindsItsFolder() {
    const QString sim = tmp_.filePath("SimObjects/Airplanes/F35/");
    WriteAll(sim + "sim.cfg", "[fltsim.0]\r\ntitle=Lightning\r\ntexture=A\r\n"
                              "[General]\r\natc_type=Lockheed\r\n");
    WriteAll(sim + "texture.A/t.bmp", "bmp");
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    hb::TreeNode* plane = ctx.catalogue.Database.AddChild(&ctx.catalogue.Database);
    plane->Name = u"aircraft";
    hb::TreeNode* v = plane->AddChild(plane);
    v->Name = u"airprop";
    v->AddAttribute(u"FileName", QString(sim + "sim.cfg").toStdU16String());
    v->AddAttribute(u"TextureId", u"0");
    v->AddAttribute(u"texture", u"A");
    ctx.hasSelection = true;
    ctx.selected = hb::NewItemRef(0, 0, 0);
    hbtest::Library().RegisterProgress(ctx, &ctx.window);
    const QString archive = out_ + "/F35.svt";
    ctx.dialogs.files.push_back(archive);
    CreateArchive(ctx, 0);
    hbtest::Library().UnregisterProgress();
    QVERIFY2(QFile::exists(archive), qPrintable(LastMessage(ctx)));
    WriteAll(sim + "texture.A/t.bmp", "repainted");
    const Shown shown = Restore(ctx, archive);
    // Removed before the checks, which return at the first failure. cleanup takes care of the C172
    // folder alone.
    QDir(sim).removeRecursively();  // the other tests' aircraft stays alone
    QCOMPARE(shown.calls, 1);
    QCOMPARE(shown.target, QDir::toNativeSeparators(sim));
    QCOMPARE(shown.replaced, QStringList{QDir::toNativeSeparators("texture.A/t.bmp")});  // it differs
  }

  void declinedRestoreWritesNothing() {
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Catalogue(ctx);
    const QString archive = out_ + "/Cessna_C172.svt";
    ctx.dialogs.files.push_back(archive);
    CreateArchive(ctx, 0);
    WriteAll(aircraft_ + "model/c172.mdl", "changed");
    // One call shows that the confirmation did come up and that the restore ended because it was
    // declined, not because something failed earlier.
    QCOMPARE(Restore(ctx, archive, false).calls, 1);
    QCOMPARE(ReadAll(aircraft_ + "model/c172.mdl"), QByteArray("changed"));
    QCOMPARE(ctx.initializeCount, 0);
  }

  void hostileAndDamagedRestoreNothing_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("says");
    const std::string good = "good";
    // Puts a harmless member in front of the bad one. A restore that wrote files while still
    // checking would have replaced first.txt by the time it reached the second member.
    auto with = [&](const std::string& folder, const std::string& name) {
      return Bytes(
          fx::ArchiveBuilder().Member("", "first.txt", good).Member(folder, name, "evil").Bytes());
    };
    QTest::newRow("absolute") << with("\\tmp\\", "abs.txt") << "absolute path";
    QTest::newRow("dot dot") << with("..\\..\\", "up.txt") << ".. component";
    QTest::newRow("dot dot in name") << with("", "../up.txt") << "path delimiter";
    QTest::newRow("drive letter") << with("C:\\Windows\\", "x.dll") << "drive letter";
    // The folder climbs upwards and the name is very long as well; the message has to be the one
    // about the ".." component.
    QTest::newRow("over-long name with dot dot")
        << with(std::string(200, 'a') + "\\..\\..\\", std::string(255, 'n')) << ".. component";
    QTest::newRow("control character") << with("", "a\nb") << "control character";
    // Three million zero bytes pack into a tiny archive but go past the one million bytes that the
    // test allows for a member, so the unpacked size is what counts.
    QTest::newRow("bomb past the member bound")
        << Bytes(fx::ArchiveBuilder()
                     .Member("", "first.txt", good)
                     .Member("", "bomb", std::string(3'000'000, '\0'))
                     .Bytes())
        << "past the limit";
    std::string cut = fx::ArchiveBuilder()
                          .Member("", "first.txt", good)
                          .Member("", "second.txt", "second")
                          .Bytes();
    // Cuts five bytes off the end, inside the second member. Members are counted from 0, so the
    // message speaks of member 1.
    cut.resize(cut.size() - 5);
    QTest::newRow("truncated") << Bytes(cut) << "member 1";
    QTest::newRow("junk after the last member")
        << Bytes(fx::ArchiveBuilder().Member("", "first.txt", good).Bytes() + "JUNK")
        << "unexpected bytes";
    // The builder's argument 1 makes this a backup of one texture variation, whose members all lie
    // directly in the texture folder.
    QTest::newRow("texture backup with a folder") << Bytes(fx::ArchiveBuilder(1)
                                                               .Member("", "first.txt", good)
                                                               .Member("sub\\", "x.bmp", "x")
                                                               .Bytes())
                                                  << "names a folder";
    // On a file system that ignores letter case, both members would land in the same file and the
    // second would overwrite the first.
    QTest::newRow("names differing only in letter case")
        << Bytes(fx::ArchiveBuilder()
                     .Member("", "first.txt", good)
                     .Member("", "aircraft.cfg", "one")
                     .Member("", "AIRCRAFT.CFG", "other")
                     .Bytes())
        << "member 2 (AIRCRAFT.CFG) and member 1 (aircraft.cfg) differ only in letter case";
    QTest::newRow("another format")
        << QByteArray("PK\x03\x04 a zip file, not ours") << "is not a Skyvault";
  }

  void hostileAndDamagedRestoreNothing() {
    QFETCH(QByteArray, archive);
    QFETCH(QString, says);
    hb::SetRestoreOptionsForTesting(
        [](hb::svtread::ExtractOptions& o) { o.maxMemberSize = 1'000'000; });
    const QString sandbox = tmp_.filePath("sandbox");
    QDir(sandbox).removeRecursively();
    const QString target = sandbox + "/a/b/target/";
    WriteAll(target + "first.txt", "old first");
    const auto before = Tree(sandbox);
    WriteAll(out_ + "/hostile.svt", archive);

    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    ctx.dialogs.files.push_back(out_ + "/hostile.svt");
    ctx.dialogs.files.push_back(target);  // no aircraft.cfg inside: the user picks the folder
    int confirmations = 0;
    ImportBackup(ctx, [&](hb::RestoreDialog&) {
      ++confirmations;
      return int(QDialog::Accepted);
    });
    QCOMPARE(confirmations, 0);  // refused before anything is asked
    QVERIFY2(LastMessage(ctx).contains(says), qPrintable(LastMessage(ctx)));
    QVERIFY2(LastMessage(ctx).contains(QStringLiteral("Nothing was restored")),
             qPrintable(LastMessage(ctx)));
    QCOMPARE(Tree(sandbox), before);
    // The folder of the archive has to stay as it was too, with nothing unpacked beside it.
    QCOMPARE(Tree(out_).keys(), QStringList{"hostile.svt"});
    QVERIFY(!QFile::exists(tmp_.filePath("up.txt")));
    QCOMPARE(ctx.initializeCount, 0);
  }

  void failurePartWayLeavesEveryFileOldOrNew() {
    const QString target = tmp_.filePath("partway/");
    QDir(target).removeRecursively();
    WriteAll(target + "one.txt", "old one");
    WriteAll(target + "two.txt", "old two");
    WriteAll(target + "three.txt", "old three");
    WriteAll(out_ + "/three.svt", Bytes(fx::ArchiveBuilder()
                                            .Member("", "one.txt", std::string(100'000, '1'))
                                            .Member("", "two.txt", std::string(100'000, '2'))
                                            .Member("", "three.txt", std::string(100'000, '3'))
                                            .Bytes()));
    // With one thread the files are written in archive order, so exactly one.txt is done when
    // two.txt fails. With more threads three.txt might be written as well and the count would
    // vary.
    hb::SetRestoreOptionsForTesting([](hb::svtread::ExtractOptions& o) { o.threads = 1; });
    // The folder refuses the second file, as a read-only file or a full disk would.
    const std::string refused = QFile::encodeName(target + "two.txt").toStdString();
    // The function returns true to let a write go ahead and false to refuse it. Paths arrive as
    // encoded bytes, so the refused one is built with encodeName to compare equal.
    hb::files::SetWriteFaultForTesting([&](const std::string& path) { return path != refused; });
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    ctx.dialogs.files.push_back(out_ + "/three.svt");
    ctx.dialogs.files.push_back(target);
    ImportBackup(ctx, [](hb::RestoreDialog&) { return int(QDialog::Accepted); });
    // Cleared as soon as the command has ended, because the function refers to the local variable
    // refused.
    hb::files::SetWriteFaultForTesting({});

    const QString message = LastMessage(ctx);
    QVERIFY2(message.contains(QStringLiteral("stopped after 1 of 3 files")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Permission denied")), qPrintable(message));
    QCOMPARE(ReadAll(target + "one.txt"), QByteArray(100'000, '1'));
    QCOMPARE(ReadAll(target + "two.txt"), QByteArray("old two"));
    QCOMPARE(ReadAll(target + "three.txt"), QByteArray("old three"));
    QCOMPARE(Tree(target).size(), 3);  // no temporary file left
    // One file has already changed, so the catalogue is rebuilt although the restore failed.
    QCOMPARE(ctx.initializeCount, 1);
  }

  void userCausedFailuresHaveMessages_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("read-only folder") << 0 << "Permission denied";
    QTest::newRow("free space short") << 1 << "only 1000 bytes are free";
    QTest::newRow("disk fills anyway") << 2 << "No space left";
  }

  void userCausedFailuresHaveMessages() {
    QFETCH(int, kind);
    QFETCH(QString, says);
    const QString target = tmp_.filePath("failing/");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    WriteAll(out_ + "/a.svt", Bytes(fx::ArchiveBuilder()
                                        .Member("", "one.txt", std::string(100'000, '1'))
                                        .Member("", "two.txt", std::string(100'000, '2'))
                                        .Bytes()));
    // Kind 1 reports 1000 free bytes against the 200000 that the archive unpacks to, so the
    // restore is refused before it writes. Kind 2 lets it begin and stops it at 50000 bytes, in
    // the middle of a file of 100000, which leaves a partial temporary file to be removed.
    hb::SetRestoreOptionsForTesting([kind](hb::svtread::ExtractOptions& o) {
      if (kind == 1) o.freeSpaceForTesting = 1000;
      if (kind == 2) o.writeLimitForTesting = 50'000;
    });
    const std::string dest = QFile::encodeName(target).toStdString();
    // A search from position 0 backwards can match at the start alone, so the function refuses
    // paths that begin with the target folder and lets others through.
    if (kind == 0)
      hb::files::SetWriteFaultForTesting(
          [&](const std::string& p) { return p.rfind(dest, 0) != 0; });
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    ctx.dialogs.files.push_back(out_ + "/a.svt");
    ctx.dialogs.files.push_back(target);
    ImportBackup(ctx, [](hb::RestoreDialog&) { return int(QDialog::Accepted); });
    hb::files::SetWriteFaultForTesting({});
    QVERIFY2(LastMessage(ctx).contains(says), qPrintable(LastMessage(ctx)));
    QCOMPARE(Tree(target).size(), 0);  // partial temporary files removed
    // Nothing in the folder was changed, so unlike a restore that stopped part-way there is no
    // reason to rebuild the catalogue.
    QCOMPARE(ctx.initializeCount, 0);
  }

  // 16 GiB of zeros in 16 MB: checking it takes a while, on the worker, under the progress
  // window with Cancel, while the window keeps answering.
  QString BigArchive() {
    const QString path = out_ + "/big.svt";
    // 64u << 20 is 67108864 bytes, or 64 MiB. It is compressed once and the same stream is used
    // for all 256 members, which makes 16 GiB unpacked without the test ever holding that much.
    const std::string zeros = fx::Zlib(std::string(64u << 20, '\0'));
    fx::ArchiveBuilder b;
    for (int i = 0; i < 256; ++i) b.Raw("", "zeros" + std::to_string(i) + ".bin", zeros);
    WriteAll(path, Bytes(b.Bytes()));
    return path;
  }

  void bigArchiveIsCheckedOnAWorkerWithCancel_data() {
    QTest::addColumn<bool>("destroy");  // the window goes (SIGTERM) rather than Cancel
    QTest::newRow("cancel") << false;
    QTest::newRow("window closed") << true;
  }

  void bigArchiveIsCheckedOnAWorkerWithCancel() {
    QFETCH(bool, destroy);
    const QString archive = BigArchive();
    const QString target = tmp_.filePath("big/");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    // Reports practically endless free space. With the real figure the check might end with a
    // message about the full disk before the test gets to cancel it.
    hb::SetRestoreOptionsForTesting(
        [](hb::svtread::ExtractOptions& o) { o.freeSpaceForTesting = UINT64_MAX / 2; });
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    ctx.dialogs.files.push_back(archive);
    ctx.dialogs.files.push_back(target);
    // Made here and not through ImportBackup, which returns when the command has ended. The test
    // needs the command while it is running, and a pointer so that it can destroy it at that
    // moment.
    auto command =
        std::make_unique<hb::RestoreCommand>(ctx.Context(), ctx.catalogue, hbtest::Library());
    QSignalSpy ended(command.get(), &hb::RestoreCommand::finished);
    int confirmations = 0;
    command->Import([&](hb::RestoreDialog&) {
      ++confirmations;
      return int(QDialog::Accepted);
    });
    // Back at once; the event loop turns while the streams are checked.
    QVERIFY(ended.isEmpty());
    // Turns the event loop until the condition holds, which also shows that the window is still
    // served during the check.
    QTRY_VERIFY(!ctx.headlines.isEmpty() &&
                ctx.headlines.back() == "Checking Skyvault. Please wait...");
    QVERIFY(ctx.progressShown);
    // The fake window holds a cancel function while there is work to stop. It has to be gone
    // afterwards, or Cancel would call into a command that no longer exists.
    QVERIFY(ctx.cancel);
    QVERIFY(command->Running());
    if (destroy) {
      command.reset();  // as the window's end does: the worker is stopped and waited for
    } else {
      ctx.cancel();
      QVERIFY(ended.wait(30000));
      QVERIFY(!command->Running());
    }
    QVERIFY(!ctx.progressShown);
    QVERIFY(!ctx.cancel);
    QCOMPARE(confirmations, 0);
    // Cancelling is the user's own wish, so it ends without a message.
    QVERIFY(ctx.Calls("ShowMessage").empty());
    QCOMPARE(Tree(target).size(), 0);
    QCOMPARE(ctx.initializeCount, 0);
    QFile::remove(archive);
  }

  // What cannot fit is refused as soon as the checked total passes the free space.
  void whatCannotFitIsRefusedEarly() {
    const QString archive = BigArchive();
    const QString target = tmp_.filePath("big/");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    // The first member unpacks to 67108864 bytes and fits; the second brings the total to
    // 134217728 and past the limit. The remaining 254 need not be unpacked, and the message says
    // "more than" because the full size is not known by then.
    hb::SetRestoreOptionsForTesting(
        [](hb::svtread::ExtractOptions& o) { o.freeSpaceForTesting = 100'000'000; });
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    ctx.dialogs.files.push_back(archive);
    ctx.dialogs.files.push_back(target);
    int confirmations = 0;
    ImportBackup(ctx, [&](hb::RestoreDialog&) {
      ++confirmations;
      return int(QDialog::Accepted);
    });
    QCOMPARE(confirmations, 0);
    QVERIFY2(
        LastMessage(ctx).contains("not enough free space in " + QDir::toNativeSeparators(target) +
                                  ": the archive unpacks to more than 100000000 bytes, only "
                                  "100000000 bytes are free. Nothing was restored."),
        qPrintable(LastMessage(ctx)));
    QCOMPARE(Tree(target).size(), 0);
    QFile::remove(archive);
  }

  void cancelledBackupReturnsAtOnceAndLandsNothing() {
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Catalogue(ctx);
    ctx.dialogs.files.push_back(out_ + "/Cessna_C172.svt");
    // Both flags are globals and are reset before the worker starts. A g_release left at true
    // would let SlowCreate run through before Cancel.
    g_release = false;
    g_finished = false;
    // The timer fires in the event loop that CreateArchive turns while it waits, so Cancel arrives
    // in the middle of the call.
    QTimer::singleShot(50, [&] {
      QVERIFY(ctx.cancel);  // the progress window offers Cancel while the call runs
      ctx.cancel();
    });
    // Returns once the command reports its end, which after Cancel does not wait for the library:
    // SlowCreate is still blocked at this point.
    CreateArchive(ctx, 0, &SlowCreate);
    // Back while the library call still runs.
    QVERIFY(!g_finished);
    QVERIFY(hbtest::Library().Busy());
    QVERIFY(!ctx.progressShown);
    QVERIFY(!ctx.cancel);
    QVERIFY(ctx.Calls("ShowMessage").empty());
    // A second backup waits for the library.
    CreateArchive(ctx, 0, &SlowCreate);
    // The count is still that of the first backup: with the library busy, the second one ends
    // before its save dialog.
    QCOMPARE(ctx.Calls("SaveFile").size(), size_t(1));
    {
      std::lock_guard lock(g_mu);
      // Changed under the lock, so the worker cannot miss the wake-up between testing the flag and
      // going to sleep.
      g_release = true;
    }
    g_cv.notify_all();
    QTRY_VERIFY(!hbtest::Library().Busy());
    // The library did write its file after the cancel, so the empty folder below means that it was
    // cleared away and not that it was never made.
    QVERIFY(g_finished);
    QCOMPARE(Tree(out_).size(), 0);  // nothing landed, the temporary folder is gone
    // Tree does not see empty folders, so the folder itself is listed as well.
    QCOMPARE(QDir(out_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
    hbtest::Library().UnregisterProgress();
  }

  // A backup clears away work folders that a killed run left beside the chosen file. To be
  // removed, a folder must have the right kind of name, hold nothing but work files and not be
  // locked; each folder made here that fails one of these has to stay.
  void staleWorkFolderIsRemovedUnlessLocked() {
    // The length is given because of the zero bytes: 4 for the signature, 1 for the byte after it
    // and 7 zeros make 12, less than the 16 that a finished header takes.
    const QByteArray begun("\x03SVT\x01\0\0\0\0\0\0\0", 12);
    WriteAll(out_ + "/.hangarbook-svt-AbC123/Cessna_C172.svt", begun + "left by a killed run");
    // A run can also be killed while its temporary file is still empty, so the name of the file
    // has to be enough here.
    WriteAll(out_ + "/.hangarbook-svt-AbC124/.Cessna_C172.svt.svt32-1-2-3.tmp", QByteArray());
    WriteAll(out_ + "/.hangarbook-svt-Busy99/Cessna_C172.svt", begun + "another backup running");
    // Not ours, whatever the names say: a user's folders.
    WriteAll(out_ + "/.hangarbook-svt-Notes1/notes.txt", "a user's notes");
    // The content fits, but the ending "mine" has four characters where the work folders have six,
    // so content alone does not make it one of them.
    WriteAll(out_ + "/.hangarbook-svt-mine/Cessna_C172.svt", begun);
    // Held as a running backup holds its folder (another process's lock is the same to it).
    const int busy = hb::files::io::OpenFolderLock(QString(out_ + "/.hangarbook-svt-Busy99").toStdString());
    QVERIFY(busy >= 0);
    QCOMPARE(hb::files::io::TryLock(busy), 0);
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Catalogue(ctx);
    ctx.dialogs.files.push_back(out_ + "/Cessna_C172.svt");
    CreateArchive(ctx, 0);
    // The lock is held throughout the backup and given up before the checks, so that a failing
    // check does not leave it open.
    hb::files::io::Close(busy);
    // AbC123 and AbC124 are gone; the locked folder and the user's two are still there beside the
    // new archive.
    QCOMPARE(
        QDir(out_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{".hangarbook-svt-Busy99", ".hangarbook-svt-Notes1", ".hangarbook-svt-mine",
                     "Cessna_C172.svt"}));
    QCOMPARE(ReadAll(out_ + "/.hangarbook-svt-Notes1/notes.txt"), QByteArray("a user's notes"));
  }
};

// Makes the main function with an application object, which the dialogs and the event loop need.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(RestoreCommandTest)
#include "RestoreCommandTest.moc"
