// The archive command against the real svt32, with a fake main window and a scripted save
// dialog: what is asked, what lands where, and how failures are shown.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "Commands.h"
#include "archive/BackupCommand.h"
#include "hbtest/QtFiles.h"
#include "archive/svt.h"

using hbtest::FakeMainWindow;

using hbtest::ReadAll;
using hbtest::WriteAll;

namespace {

// Hidden and system entries are listed too, so a temporary folder whose name starts with a dot
// shows up when a test compares the whole list. Sorting by name lets the tests compare against a
// fixed list.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot, QDir::Name);
}

// Reads a little-endian 32-bit value: the loop starts at the highest byte, offset + 3, and shifts
// each lower one in, so 05 00 00 00 gives 5. The cast to quint8 keeps a byte above 127 from being
// sign-extended over the bits already read. The caller makes sure that four bytes are there.
qint32 Int32At(const QByteArray& bytes, int offset) {
  qint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(bytes[offset + i]);
  return v;
}

// What NameThenFail returns when asked to create the archive. It is a global because a plain
// function pointer carries no state of its own; a test sets it before CreateArchive.
std::int32_t g_createResult = 0;
// Stands in for the library's create function. With nameOnly 1 it hands out a proposed name
// through target, otherwise it returns g_createResult without touching the disk. Succeeding at the
// name is what gets the command as far as the save dialog.
std::int32_t SVT_CALL NameThenFail(const char*, const char** target, std::int32_t,
                                   std::int32_t, std::int32_t nameOnly) {
  // Static, because the caller reads the name through the pointer after this function has
  // returned.
  static const char name[] = "Cessna_C172.svt";
  if (nameOnly == 1) {
    *target = name;
    return SVT_OK;
  }
  return g_createResult;
}

}  // namespace

// The aircraft folder is made once in initTestCase and shared by the tests, while out_ is emptied
// before each one. A test that adds something to the aircraft folder has to take it away again, or
// it would turn up in the archives of later tests.
class BackupCommandTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir tmp_;
  QString aircraft_;  // the aircraft folder, with '/'
  QString out_;       // where archives are saved

  // A catalogue of one aircraft whose variation node names cfgName and texture id.
  void Select(FakeMainWindow& ctx, const QString& cfgName, const QString& textureId) {
    // Each call adds another aircraft to the catalogue while the selection stays on indexes 0, 0,
    // 0, so a test calls this once per context.
    hb::TreeNode* plane = ctx.catalogue.Database.AddChild(&ctx.catalogue.Database);
    plane->Name = u"aircraft";
    hb::TreeNode* variation = plane->AddChild(plane);
    variation->Name = u"airprop";
    variation->AddAttribute(u"FileName", cfgName.toStdU16String());
    variation->AddAttribute(u"FileGroupIndex", textureId.toStdU16String());
    variation->AddAttribute(u"TextureId", textureId.toStdU16String());
    ctx.hasSelection = true;
    ctx.selected = hb::NewItemRef(0, 0, 0);
  }

  QString Cfg() const { return aircraft_ + "aircraft.cfg"; }

  // Runs the svt program beside the test and returns its exit code; the tests expect 0. A program
  // that does not start, or is not done within 30 seconds, gives -1.
  int Verify(const QString& archive) {
    QProcess svt;
    svt.start(QCoreApplication::applicationDirPath() + "/svt", {"verify", archive});
    if (!svt.waitForFinished(30000)) return -1;
    return svt.exitCode();
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(tmp_.isValid());
    svt::Initialize();
    QVERIFY2(svt::Library().createArchive, "libsvt32.so beside the test");
    // The trailing slash lets paths be joined by plain concatenation. The sections written below
    // are numbered 0 and 2 with a gap, so texture id "2" has to be matched by section number:
    // taken as a position among two sections it would find nothing.
    aircraft_ = tmp_.filePath("SimObjects/Airplanes/C172/");
    // On disk as Aircraft.cfg; the catalogue names it in lower case.
    WriteAll(aircraft_ + "Aircraft.cfg",
             "[fltsim.0]\r\ntitle=Cessna Red\r\nsim=C172\r\ntexture=Red\r\n"
             "[fltsim.2]\r\ntitle=Cessna Green\r\ntexture=Green\r\n"
             "[General]\r\natc_type=Cessna\r\n");
    WriteAll(aircraft_ + "model/c172.mdl", QByteArray(5000, 'm'));
    WriteAll(aircraft_ + "texture.Red/c172_t.bmp", QByteArray(3000, 'r'));
    WriteAll(aircraft_ + "texture.Green/c172_t.bmp", QByteArray(3000, 'g'));
    WriteAll(aircraft_ + "texture.Green/thumbnail.jpg", QByteArray(100, 'j'));
  }

  // QtTest runs this before each test function and each data row, so Entries(out_) shows what that
  // one run left behind.
  void init() {
    out_ = tmp_.filePath("out");
    QDir(out_).removeRecursively();
    QVERIFY(QDir().mkpath(out_));
  }

  // The first call has no selection; the second has one but gets a null create function. Both have
  // to end before the save dialog and before any headline.
  void nothingWithoutSelectionOrLibrary() {
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    CreateArchive(ctx, 0);
    Select(ctx, Cfg(), "0");
    CreateArchive(ctx, 0, nullptr);
    QVERIFY(ctx.dialogs.calls.empty());
    QVERIFY(ctx.headlines.isEmpty());
  }

  // The window re-evaluates its commands when the library becomes busy and again when it is
  // free, and at no other time.
  void commandsChangedWhenTheLibraryIsBusyAndFree() {
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Select(ctx, Cfg(), "2");
    ctx.dialogs.files.push_back(out_ + "/busy.svt");
    hb::BackupCommand command(ctx.Context(), ctx.catalogue, hbtest::Library());
    // Busy() is read inside the signal handler, so the list records the state at each signal and
    // not just how many there were.
    QList<bool> busy;
    connect(&command, &hb::BackupCommand::commandsChanged, this,
            [&busy] { busy << hbtest::Library().Busy(); });
    QSignalSpy ended(&command, &hb::BackupCommand::finished);
    command.Create(0);
    // The wait looks for a signal that arrives from here on, so this also checks that Create
    // returned before the command had ended.
    QVERIFY(ended.wait(60000));
    QCOMPARE(busy, (QList<bool>{true, false}));
    QVERIFY(QFileInfo::exists(out_ + "/busy.svt"));
  }

  void nameOnlyFailureShowsNoDialog_data() {
    // An empty cfg stands for the aircraft made in initTestCase. The rows with mode 1 fail on the
    // texture id: there is no [fltsim.7], and "x" is no number.
    QTest::addColumn<QString>("cfg");
    QTest::addColumn<QString>("textureId");
    QTest::addColumn<int>("mode");
    QTest::newRow("no aircraft.cfg") << "missing/aircraft.cfg" << "0" << 0;
    QTest::newRow("no such variation section") << "" << "7" << 1;
    QTest::newRow("texture id not a number") << "" << "x" << 1;
    QTest::newRow("unknown mode") << "" << "0" << 2;
  }

  // The proposed name is needed before the save dialog can open, so a failure at that step ends
  // the command without a dialog, a message or a headline.
  void nameOnlyFailureShowsNoDialog() {
    QFETCH(QString, cfg);
    QFETCH(QString, textureId);
    QFETCH(int, mode);
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Select(ctx, cfg.isEmpty() ? Cfg() : tmp_.filePath(cfg), textureId);
    CreateArchive(ctx, mode);
    QVERIFY(ctx.dialogs.calls.empty());
    QVERIFY(ctx.headlines.isEmpty());
  }

  // No file is queued for the save dialog, which plays the part of the user pressing Cancel.
  void cancelWritesNothing() {
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Select(ctx, Cfg(), "2");
    CreateArchive(ctx, 1);
    const auto saves = ctx.Calls("SaveFile");
    QCOMPARE(saves.size(), size_t(1));
    QCOMPARE(saves[0].title, QStringLiteral("Save Skyvault"));
    // Mode 1 adds the title of the selected variation to the name used for the whole aircraft: id
    // 2 is [fltsim.2], titled Cessna Green, so Cessna_C172 becomes Cessna_C172_Cessna Green.
    QCOMPARE(saves[0].text, QStringLiteral("Cessna_C172_Cessna Green"));  // extension removed
    QCOMPARE(ctx.dialogs.filters, QStringList{"Skyvaults (*.svt)"});
    QCOMPARE(ctx.dialogs.suffixes, QStringList{"svt"});
    QVERIFY(ctx.headlines.isEmpty());
    QCOMPARE(ctx.hideCount, 0);
    QVERIFY(Entries(out_).isEmpty());
  }

  void archiveLandsAtTheChosenPath_data() {
    QTest::addColumn<int>("mode");
    // The order matters, as the progress reports are compared one by one. Files in subfolders come
    // before those of the aircraft folder itself, which puts Aircraft.cfg last, in its spelling on
    // disk and not the catalogue's.
    QTest::addColumn<QStringList>("members");  // relative to the aircraft folder, in order
    QTest::newRow("whole aircraft")
        << 0 << QStringList{"model/c172.mdl", "texture.Green/c172_t.bmp",
                            "texture.Green/thumbnail.jpg", "texture.Red/c172_t.bmp", "Aircraft.cfg"};
    QTest::newRow("texture variation")
        << 1 << QStringList{"texture.Green/c172_t.bmp", "texture.Green/thumbnail.jpg"};
  }

  void archiveLandsAtTheChosenPath() {
    QFETCH(int, mode);
    QFETCH(QStringList, members);
    // An archive of the proposed name already in the folder stays as it is.
    const QString proposed = out_ + (mode == 0 ? "/Cessna_C172.svt" : "/Cessna_C172_Cessna Green.svt");
    WriteAll(proposed, "someone else's archive");
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    // The library object is static and outlives ctx, so the registration is taken back once the
    // archive is made, before ctx goes out of scope.
    hbtest::Library().RegisterProgress(ctx, &ctx.window);
    Select(ctx, Cfg(), "2");
    const QString chosen = out_ + "/my plane.svt";
    ctx.dialogs.files.push_back(chosen);
    CreateArchive(ctx, mode);
    hbtest::Library().UnregisterProgress();

    QVERIFY(ctx.Calls("ShowMessage").empty());
    QCOMPARE(ctx.headlines, QStringList{"Creating Skyvault. Please wait..."});
    QVERIFY(!ctx.progressShown);
    QCOMPARE(ctx.hideCount, 1);
    // The exact list also shows that no temporary file or folder stays beside the two archives.
    QCOMPARE(Entries(out_), (QStringList{QFileInfo(proposed).fileName(), "my plane.svt"}));
    QCOMPARE(ReadAll(proposed), QByteArray("someone else's archive"));

    const QByteArray archive = ReadAll(chosen);
    // The fields read below end at byte 16: the mode takes bytes 8 to 11 and the member count
    // bytes 12 to 15. A shorter file must stop the test before Int32At reads past its end.
    QVERIFY(archive.size() >= 16);
    QCOMPARE(archive.left(4), QByteArray("\x03SVT"));
    QCOMPARE(Int32At(archive, 8), mode);
    QCOMPARE(Int32At(archive, 12), members.size());
    QCOMPARE(Verify(chosen), 0);

    // One report per member, while the progress window is shown: full path, 0-based position.
    // First the bar and caption are cleared of whatever showed before.
    QVERIFY(!ctx.progress.empty());
    QCOMPARE(ctx.progress.front().caption, QString());
    QCOMPARE(ctx.progress.front().position, 0);
    ctx.progress.erase(ctx.progress.begin());
    QCOMPARE(int(ctx.progress.size()), members.size());
    for (int i = 0; i < members.size(); ++i) {
      QCOMPARE(ctx.progress[i].caption, aircraft_ + members[i]);
      QCOMPARE(ctx.progress[i].position, i);
      // The maximum is the member count, so for the whole aircraft the positions run from 0 to 4
      // of 5.
      QCOMPARE(ctx.progress[i].maximum, members.size());
      QVERIFY(ctx.progress[i].windowShown);
    }
  }

  void chosenArchiveIsReplaced() {
    const QString chosen = out_ + "/Cessna_C172.svt";
    WriteAll(chosen, "old");
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Select(ctx, Cfg(), "0");
    ctx.dialogs.files.push_back(chosen);
    CreateArchive(ctx, 0);
    QCOMPARE(Entries(out_), QStringList{"Cessna_C172.svt"});
    // The three bytes "old" are no archive, so a passing check proves that the file was replaced.
    QCOMPARE(Verify(chosen), 0);
  }

  void failingCreateShowsWhatFailed_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("says");
    QTest::newRow("I/O failure") << int(SVT_FAILED) << "could not be read";
    QTest::newRow("no target folder") << int(SVT_NO_TARGET_FOLDER) << "does not exist";
    QTest::newRow("no section") << int(SVT_NO_TEXTURE_SECTION) << "holds no section";
  }

  // The user picks a file that already exists, and the create call fails after that. The old file
  // has to survive, so it may not be touched before a new archive is complete.
  void failingCreateShowsWhatFailed() {
    QFETCH(int, result);
    QFETCH(QString, says);
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Select(ctx, Cfg(), "0");
    const QString chosen = out_ + "/mine.svt";
    WriteAll(chosen, "kept");
    ctx.dialogs.files.push_back(chosen);
    g_createResult = result;
    CreateArchive(ctx, 0, &NameThenFail);

    const auto messages = ctx.Calls("ShowMessage");
    QCOMPARE(messages.size(), size_t(1));
    QVERIFY2(messages[0].text.contains(says), qPrintable(messages[0].text));
    QVERIFY(!ctx.progressShown);
    QCOMPARE(ctx.hideCount, 1);
    QCOMPARE(Entries(out_), QStringList{"mine.svt"});  // no temporary folder is left behind
    QCOMPARE(ReadAll(chosen), QByteArray("kept"));
  }

  // A folder that does not fit a member record: nothing is written and the file is named.
  void folderPastItsFieldIsRefusedNamingTheFile() {
    // Gives the number in the expected message: 200 + 1 + 60 + 1 = 262 bytes with both slashes. It
    // takes two levels because common file systems limit a single name to 255 bytes.
    const QString deep = aircraft_ + QString(200, u'd') + "/" + QString(60, u'e') + "/";
    WriteAll(deep + "deep.bmp", "deep");
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Select(ctx, Cfg(), "0");
    ctx.dialogs.files.push_back(out_ + "/mine.svt");
    CreateArchive(ctx, 0);
    // Removed before the checks, because a failing check returns from the function at once and
    // would leave the folder to the tests that follow.
    QDir(aircraft_ + QString(200, u'd')).removeRecursively();
    const auto messages = ctx.Calls("ShowMessage");
    QCOMPARE(messages.size(), size_t(1));
    QVERIFY2(
        messages[0].text.startsWith("The Skyvault could not be created. The folder of " + deep +
                                    "deep.bmp is 262 bytes long below the aircraft folder"),
        qPrintable(messages[0].text));
    QCOMPARE(Entries(out_), QStringList{});
    QVERIFY(!ctx.progressShown);
  }

  // What cannot be read as a file is left out, and named once the archive is saved.
  void unreadableEntriesAreSkippedAndNamed() {
    const QString dangling = aircraft_ + "model/gone.mdl";
    const QString pipe = aircraft_ + "texture.Red/pipe";
    QVERIFY(QFile::link(tmp_.filePath("nowhere"), dangling));
    // Opening a FIFO for reading normally blocks until a writer comes, so the command has to tell
    // by its type that it is no regular file, without trying to read it.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    FakeMainWindow ctx(tmp_.filePath("s.ini"));
    Select(ctx, Cfg(), "0");
    const QString chosen = out_ + "/mine.svt";
    ctx.dialogs.files.push_back(chosen);
    CreateArchive(ctx, 0);
    // Both entries go before the first check, so that a failure here cannot disturb later tests.
    QFile::remove(dangling);
    QFile::remove(pipe);
    const auto messages = ctx.Calls("ShowMessage");
    QCOMPARE(messages.size(), size_t(1));
    QCOMPARE(messages[0].text,
             QStringLiteral("The Skyvault was saved as \"%1\" without 2 entries of the aircraft "
                            "folder that it cannot hold:\n%2: a link that leads nowhere\n%3: not a "
                            "regular file (a FIFO, device or socket)")
                 .arg(chosen, dangling, pipe));
    // Leaving entries out must still give a complete archive, with a member count that matches
    // what was written.
    QCOMPARE(Verify(chosen), 0);
  }
};

QTEST_MAIN(BackupCommandTest)
#include "BackupCommandTest.moc"
