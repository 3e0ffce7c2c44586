// The Options dialog driven through ShowOptions with a fake main window, scripted choosers
// and a fixture Wine prefix for the simulator's folder.
#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "hbtest/FakeMainContext.h"
#include "common/Dialogs.h"
#include "options/OptionsDialog.h"
#include "common/SettingsText.h"
#include "options/SimulatorFoldersBox.h"
#include "files/files.h"
#include "hbtest/QtFiles.h"

using hb::OptionsDialog;
using hbtest::FakeMainWindow;

using hbtest::ReadAll;

namespace {

// QVERIFY returns from this helper alone: a failed write marks the running test as failed, but the
// caller carries on with its next statement.
void WriteChecked(const QString& path, const QByteArray& bytes) {
  QVERIFY(hbtest::WriteAll(path, bytes));
}

// The command as the main window runs it: the dialog, then the reload it asks for.
void ShowOptions(FakeMainWindow& ctx, const std::function<void(OptionsDialog&)>& run) {
  // The result decides the reload, so tests read the outcome from initializeCount: 1 after an Ok
  // that was written, 0 after Cancel or a refused write.
  if (hb::ShowOptions(ctx.settings, ctx.catalogue.SearchFolders, &ctx.window, ctx.dialogs, run))
    ctx.InitializeApplication();
}

// Entries come out in list order, so comparing the result checks the order of the folders as well
// as their text.
QStringList Lines(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

}  // namespace

// One temporary directory serves the whole run and holds both the settings file and the Wine
// prefix. init() clears the settings and the registry files before each test, but files put under
// drive_c stay until a test removes them, so an airlines.cfg left behind could change what a later
// AutoFind test sees.
class OptionsDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir tmp_;
  // Root of the fixture prefix, exported as WINEPREFIX. Messages and the saved WinePrefix setting
  // are compared with this exact text.
  QString prefix_;
  // Canonical path of drive_c. Expected folders are built from it, so a symbolic link in the
  // temporary path does not upset the comparisons.
  QString driveC_;

  // The simulator registered at appPath (a Windows path), or not at all when empty.
  void Register(const QString& appPath) {
    // The file is rewritten even when appPath is empty, leaving just the header, so an earlier
    // registration does not survive the call.
    QByteArray reg = "WINE REGISTRY Version 2\n\n";
    if (!appPath.isEmpty()) {
      QString escaped = appPath;
      // Backslashes go first: done later, this step would also double the ones that the line break
      // escapes add. C:\FSX becomes C:\\FSX in the file, and a line feed becomes a backslash
      // followed by the letter n.
      escaped.replace(u'\\', QStringLiteral("\\\\"));
      escaped.replace(u'\n', QStringLiteral("\\n"));
      escaped.replace(u'\r', QStringLiteral("\\r"));
      reg += "[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1600000000\n"
             "\"AppPath\"=\"" + escaped.toUtf8() + "\"\n";
    }
    WriteChecked(prefix_ + "/user.reg", reg);
  }

  QString SettingsPath() const { return tmp_.filePath("FSXHangarbook.ini"); }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(tmp_.isValid());
    prefix_ = tmp_.filePath("wine");
    QVERIFY(QDir().mkpath(prefix_ + "/drive_c/FSX"));
    QVERIFY(QDir().mkpath(prefix_ + "/dosdevices"));
    // The link target is relative to dosdevices itself, so c: leads to drive_c beside it and
    // C:\FSX resolves to drive_c/FSX.
    QVERIFY(QFile::link("../drive_c", prefix_ + "/dosdevices/c:"));
    QVERIFY(QDir().mkpath(prefix_ + "/drive_c/P3D5"));
    // canonicalFilePath gives an empty string for a path that does not exist, so this has to come
    // after the directories are made.
    driveC_ = QFileInfo(prefix_ + "/drive_c").canonicalFilePath();
    qputenv("WINEPREFIX", prefix_.toUtf8());
    qputenv("HOME", tmp_.filePath("home").toUtf8());  // no Steam libraries there
  }

  // Qt Test runs this before each test function and each data row. A test therefore starts with no
  // settings file and no simulator registered, and registers what it needs itself.
  void init() {
    QFile::remove(SettingsPath());
    QFile::remove(prefix_ + "/system.reg");
    Register(QString());
  }

  // Prepar3D v5 registered machine-wide, as its installer writes it.
  void RegisterPrepar3D() {
    // After the C++ escapes the file holds doubled backslashes, which the registry format reads as
    // C:\P3D5\. The path ends with a delimiter, which is why this folder is expected as P3D5/
    // while one registered as C:\FSX is expected without a slash.
    WriteChecked(prefix_ + "/system.reg",
                 "WINE REGISTRY Version 2\n\n[Software\\\\Lockheed Martin\\\\Prepar3D v5] 1\n"
                 "\"SetupPath\"=\"C:\\\\P3D5\\\\\"\n");
  }

  void okWithoutChangeRewritesEveryKeyAndRebuilds() {
    // The file disagrees with the catalogue on purpose: it has four old folders, against two from
    // the last build, and a count of 3. Ok must write DirCount=2 with Dir0 and Dir1, normalise 0x1
    // to 1, and leave Dir2 and Dir3 as they are.
    WriteChecked(SettingsPath(),
             "[Debug]\r\nDumpDB=0x1\r\n[Directories]\r\nDirCount=$3\r\nDir0=/old/a\r\n"
             "Dir1=/old/b\r\nDir2=/old/c\r\nDir3=/old/d\r\n[Global]\r\nCSCallsign=/cs/airlines.cfg\r\n");
    FakeMainWindow ctx(SettingsPath());
    ctx.catalogue.SearchFolders = QStringList{"/new/a/", "/new/b/"};
    QByteArray atReload;
    // The file is captured at the moment of the reload; reading it after ShowOptions returns could
    // not tell whether the keys were written before or after.
    ctx.onInitialize = [&] { atReload = ReadAll(SettingsPath()); };
    // The callback plays the user. A check that fails inside it leaves the callback only, and the
    // statements after ShowOptions still run.
    ShowOptions(ctx, [](OptionsDialog& d) {
      // The folders come from the last build, not from the file.
      QCOMPARE(Lines(d.folderList), (QStringList{"/new/a/", "/new/b/"}));
      QVERIFY(d.dumpCheck->isChecked());
      QCOMPARE(d.callsignFileEdit->text(), QStringLiteral("/cs/airlines.cfg"));
      QVERIFY(d.callsignFileEdit->isReadOnly());
      d.okButton->click();
    });
    QCOMPARE(ctx.initializeCount, 1);
    const QByteArray expected =
        "[Debug]\r\nDumpDB=1\r\n[Directories]\r\nDirCount=2\r\nDir0=/new/a/\r\n"
        "Dir1=/new/b/\r\nDir2=/old/c\r\nDir3=/old/d\r\n[Global]\r\nCSCallsign=/cs/airlines.cfg\r\n";
    QCOMPARE(atReload, expected);  // every key is written before the reload
    QVERIFY(ctx.dialogs.calls.empty());
  }

  void keysOfANewFileInWriteOrder() {
    FakeMainWindow ctx(SettingsPath());
    ctx.catalogue.SearchFolders = QStringList{"/a/"};
    ShowOptions(ctx, [](OptionsDialog& d) { d.okButton->click(); });
    QCOMPARE(ctx.initializeCount, 1);
    // Trimming removes a carriage return and the empty lines are dropped, so this test covers the
    // order of sections and keys but not the line endings.
    const QList<QByteArray> lines = ReadAll(SettingsPath()).split('\n');
    QStringList keys;
    for (QByteArray line : lines) keys << QString::fromUtf8(line.trimmed());
    keys.removeAll(QString());
    QCOMPARE(keys, (QStringList{"[Debug]", "DumpDB=0", "[Directories]", "DirCount=1", "Dir0=/a/",
                                "[Global]", "CSCallsign="}));
  }

  void foldersInTwoScriptsKeepEveryCharacter() {
    // The escapes are UTF-8 bytes, so the test does not depend on the encoding the compiler
    // assumes for this source file.
    const QStringList folders{QString::fromUtf8("/jeux/A\xc3\xa9roports/"),
                              QString::fromUtf8("/home/\xd0\xbf\xd0\xb8\xd0\xbb\xd0\xbe\xd1\x82/")};
    FakeMainWindow ctx(SettingsPath());
    ctx.catalogue.SearchFolders = folders;
    ShowOptions(ctx, [](OptionsDialog& d) { d.okButton->click(); });
    // A fresh IniFile reads what is really on disk, independent of any object the dialog worked
    // with.
    const hb::ini::IniFile after(SettingsPath().toStdString());
    for (int i = 0; i < folders.size(); ++i)
      QCOMPARE(hb::ReadSettingText(after, "Directories", "Dir" + std::to_string(i)), folders[i]);
  }

  void deletingEveryFolderWritesZeroAndKeepsOldKeys() {
    WriteChecked(SettingsPath(), "[Directories]\nDirCount=2\nDir0=/a/\nDir1=/b/\n");
    FakeMainWindow ctx(SettingsPath());
    ctx.catalogue.SearchFolders = QStringList{"/a/", "/b/"};
    ShowOptions(ctx, [](OptionsDialog& d) {
      d.deleteButton->click();  // nothing selected: nothing deleted
      QCOMPARE(d.folderList->count(), 2);
      // The first item is removed on each pass, and the loop ends only when the delete button
      // really shrinks the list.
      while (d.folderList->count() > 0) {
        d.folderList->item(0)->setSelected(true);
        d.deleteButton->click();
      }
      d.okButton->click();
    });
    const hb::ini::IniFile after(SettingsPath().toStdString());
    // The default of -1 tells a missing key from a written 0.
    QCOMPARE(after.ReadInteger("Directories", "DirCount", -1), 0);
    // The old entries stay in the file, so DirCount alone says that the list is empty.
    QCOMPARE(after.ReadString("Directories", "Dir0", ""), std::string("/a/"));
    QCOMPARE(after.ReadString("Directories", "Dir1", ""), std::string("/b/"));
  }

  void addFolder_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("expected");
    // Must match the folder that addFolder puts in the catalogue, since the expected lists are
    // built on it.
    const QStringList start{"/sim/FSX/"};
    QTest::newRow("new folder gets a delimiter") << "/sim/addons" << (start + QStringList{"/sim/addons/"});
    QTest::newRow("delimiter kept single") << "/sim/addons/" << (start + QStringList{"/sim/addons/"});
    // With a delimiter added, the choice differs from /sim/FSX/ in letter case alone, so it counts
    // as already listed.
    QTest::newRow("same folder in other case") << "/SIM/fsx" << start;
    // An empty answer from the chooser stands for a cancelled one.
    QTest::newRow("cancelled") << "" << start;
    // The root already ends with its delimiter and must not become a double slash.
    QTest::newRow("file-system root") << "/" << (start + QStringList{"/"});
  }

  void addFolder() {
    QFETCH(QString, chosen);
    QFETCH(QStringList, expected);
    FakeMainWindow ctx(SettingsPath());
    ctx.catalogue.SearchFolders = QStringList{"/sim/FSX/"};
    // The answer is queued before the dialog opens; the fake chooser hands it out when Add is
    // clicked.
    ctx.dialogs.files.push_back(chosen);
    ShowOptions(ctx, [&](OptionsDialog& d) {
      d.addButton->click();
      QCOMPARE(Lines(d.folderList), expected);
      d.cancelButton->click();
    });
    QCOMPARE(ctx.Calls("ChooseFolder").size(), size_t(1));
    QCOMPARE(ctx.Calls("ChooseFolder")[0].title, QStringLiteral("Choose Directory:"));
    // The recorded text is the folder the chooser starts in, empty here because nothing has been
    // added before.
    QCOMPARE(ctx.Calls("ChooseFolder")[0].text, QString());
  }

  void searchForFsxAddsTheRegistryTextOnce() {
    FakeMainWindow ctx(SettingsPath());
    ShowOptions(ctx, [&](OptionsDialog& d) {
      d.searchButton->click();  // not registered: nothing added, and said so
      QCOMPARE(d.folderList->count(), 0);
      QCOMPARE(ctx.Calls("ShowMessage").size(), std::size_t(1));
      const QString said = ctx.Calls("ShowMessage")[0].text;
      QVERIFY2(said.startsWith(QStringLiteral("No simulator was found. Looked for Microsoft Flight "
                                              "Simulator X")) &&
                   said.contains(QStringLiteral("user.reg")) && said.contains(prefix_),
               qPrintable(said));
      // Registering while the dialog is open works because the search reads the registry files at
      // each click, not once when the dialog is made.
      Register("C:\\FSX");
      d.searchButton->click();
      // The second click finds the same folder and must not list it twice.
      d.searchButton->click();
      // The folder is listed as registered: C:\FSX has no trailing backslash, so no delimiter is
      // added.
      QCOMPARE(Lines(d.folderList), QStringList{driveC_ + "/FSX"});
      // The same folder through Add ends with a delimiter, so it is another entry.
      ctx.dialogs.files.push_back(driveC_ + "/FSX");
      d.addButton->click();
      QCOMPARE(Lines(d.folderList), (QStringList{driveC_ + "/FSX", driveC_ + "/FSX/"}));
      d.okButton->click();
    });
    QVERIFY(ctx.Calls("ChooseOne").empty());  // one simulator: no question
    const hb::ini::IniFile after(SettingsPath().toStdString());
    QCOMPARE(after.ReadInteger("Directories", "DirCount", -1), 2);
    QCOMPARE(QString::fromStdString(after.ReadString("Directories", "Dir0", "")), driveC_ + "/FSX");
  }

  void searchForFsxOffersEverySimulatorFound() {
    Register("C:\\FSX");
    RegisterPrepar3D();
    FakeMainWindow ctx(SettingsPath());
    // One answer for each question: -1 is cancelled, 7 lies outside the two entries, 1 picks
    // Prepar3D and 0 picks Flight Simulator X. The fifth click finds the queue empty.
    ctx.dialogs.choices = {-1, 7, 1, 0};
    ShowOptions(ctx, [&](OptionsDialog& d) {
      d.searchButton->click();  // cancelled
      d.searchButton->click();  // no such entry
      QCOMPARE(d.folderList->count(), 0);
      d.searchButton->click();
      d.searchButton->click();
      d.searchButton->click();  // none queued: cancelled
      // The order follows the picks, 1 and then 0, and not the order in which the simulators were
      // offered.
      QCOMPARE(Lines(d.folderList), (QStringList{driveC_ + "/P3D5/", driveC_ + "/FSX"}));
      // AutoFind keeps to the first one found.
      QVERIFY(hbtest::WriteAll(driveC_ + "/airlines.cfg", "[airline.0]\n"));
      d.autoFindButton->click();
      QCOMPARE(d.callsignFileEdit->text(), driveC_ + "/airlines.cfg");
      d.cancelButton->click();
    });
    // Five searches gave five questions, so AutoFind asked none.
    QCOMPARE(ctx.Calls("ChooseOne").size(), size_t(5));
    QCOMPARE(ctx.Calls("ChooseOne")[0].title, QStringLiteral("Search for FSX"));
    const QStringList offered{"Microsoft Flight Simulator X\n" + driveC_ + "/FSX",
                              "Prepar3D v5\n" + driveC_ + "/P3D5/"};
    QCOMPARE(ctx.dialogs.choiceLists.front(), offered);
    // Left in place, this file would be found by the autoFind rows that expect nothing in drive_c.
    QFile::remove(driveC_ + "/airlines.cfg");
  }

  // The real chooser: the entries it shows and the one it gives back.
  void searchForFsxChooserShowsNameAndFolder() {
    Register("C:\\FSX");
    RegisterPrepar3D();
    // Built directly with the real choosers, without ShowOptions or the fake window, so nothing is
    // saved or reloaded here.
    OptionsDialog d(hb::QtDialogs());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QString dir = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    QStringList shown;
    // Without a screenshot directory there is nothing to save, so the later check of this flag has
    // to pass.
    bool saved = dir.isEmpty();
    int tries = 0;
    // Runs from the event loop while the chooser is open. Until a modal dialog appears it tries
    // again every 10 ms, giving up after 200 tries, about two seconds.
    std::function<void()> answer = [&] {
      auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!chooser) {
        if (++tries < 200) QTimer::singleShot(10, answer);
        return;
      }
      auto* list = chooser->findChild<QListWidget*>("lstChooseOne");
      if (list) {
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        // Row 1 is Prepar3D, so the folder added at the end proves that the chosen row is returned
        // and not simply the first.
        list->setCurrentRow(1);
      }
      if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        // Gives the chooser time to paint before it is grabbed.
        QTest::qWait(50);
        saved = chooser->grab().save(dir + "/options_search_choice.png");
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/options_search_screen.png");
      }
      chooser->accept();
    };
    // Queued before the click, because the click does not return until the modal chooser has been
    // closed.
    QTimer::singleShot(0, answer);
    d.searchButton->click();
    QVERIFY(saved);
    QCOMPARE(shown, (QStringList{"Microsoft Flight Simulator X\n" + driveC_ + "/FSX",
                                 "Prepar3D v5\n" + driveC_ + "/P3D5/"}));
    QCOMPARE(Lines(d.folderList), QStringList{driveC_ + "/P3D5/"});
  }

  // "Search for FSX" also offers the folders the simulator's own lists name, with origin and
  // tick; the ticks and the switch are kept in the settings and shown again next time.
  void searchForFsxOffersTheSimulatorsOwnFolders() {
    RegisterPrepar3D();
    const QString packages = driveC_ + "/Addons";
    // Two packages with identical contents: what sets them apart is the ACTIVE value in
    // add-ons.cfg below. The Path in add-on.xml is relative to the package, so Alpha gives
    // Addons/Alpha/SimObjects.
    for (const char* name : {"Alpha", "Off"}) {
      QVERIFY(QDir().mkpath(packages + "/" + name + "/SimObjects"));
      WriteChecked(packages + "/" + name + "/add-on.xml",
                   QByteArray("<SimBase.Document><AddOn.Component><Category>SimObjects</Category>"
                              "<Path>SimObjects</Path></AddOn.Component></SimBase.Document>"));
    }
    // A third package that lies inside the simulator's own folder, to show that its offer depends
    // on whether that folder is in the list.
    QVERIFY(QDir().mkpath(driveC_ + "/P3D5/Inside/SimObjects"));
    WriteChecked(driveC_ + "/P3D5/Inside/add-on.xml",
                 "<SimBase.Document><AddOn.Component><Category>SimObjects</Category>"
                 "<Path>SimObjects</Path></AddOn.Component></SimBase.Document>");
    QVERIFY(QDir().mkpath(driveC_ + "/ProgramData/Lockheed Martin/Prepar3D v5"));
    // The paths are Windows paths and have to be mapped through the prefix. ACTIVE decides the
    // first tick: Alpha starts ticked and Off unticked.
    WriteChecked(driveC_ + "/ProgramData/Lockheed Martin/Prepar3D v5/add-ons.cfg",
                 "[Package.0]\r\nPATH=C:\\Addons\\Alpha\r\nTITLE=Alpha\r\nACTIVE=true\r\n"
                 "[Package.1]\r\nPATH=C:\\Addons\\Off\r\nTITLE=Off\r\nACTIVE=false\r\n"
                 "[Package.2]\r\nPATH=C:\\P3D5\\Inside\r\nTITLE=Inside\r\nACTIVE=true\r\n");
    // Turns each row into one text of tick, folder and origin, for example "[x] folder | Alpha
    // (add-on.xml)", so that one comparison covers all three.
    auto rows = [](const QTreeWidget* list) {
      QStringList out;
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        out << (item->checkState(0) == Qt::Checked ? "[x] " : "[ ] ") + item->text(0) + " | " +
                   item->text(1);
      }
      return out;
    };
    FakeMainWindow ctx(SettingsPath());
    ShowOptions(ctx, [&](OptionsDialog& d) {
      QVERIFY(!d.simulatorFolders->includeCheck->isEnabled());  // none chosen yet
      // Prepar3D is the one simulator registered, so it is taken without a question.
      d.searchButton->click();
      // The lists arrive from a worker. QTRY_VERIFY keeps the event loop running while it waits;
      // looking at the tree earlier could find it still empty.
      QTRY_VERIFY(!d.simulatorFolders->Reading());
      QCOMPARE(Lines(d.folderList), QStringList{driveC_ + "/P3D5/"});
      QVERIFY(d.simulatorFolders->includeCheck->isChecked());  // on once one is chosen
      // The package inside the simulator's folder is searched anyway: not offered.
      QTreeWidget* list = d.simulatorFolders->folderTree;
      QCOMPARE(rows(list), (QStringList{"[x] " + packages + "/Alpha/SimObjects | Alpha (add-on.xml)",
                                        "[ ] " + packages + "/Off/SimObjects | Off (add-on.xml) - "
                                                            "inactive: switched off"}));
      // Both ticks are turned against what the lists say, so a later reading that fell back to the
      // defaults would show up.
      list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
      list->topLevelItem(1)->setCheckState(0, Qt::Checked);
      d.searchButton->click();  // chosen again: the ticks stay
      QTRY_VERIFY(!d.simulatorFolders->Reading());
      QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
      d.folderList->setCurrentRow(0);
      d.deleteButton->click();  // the simulator's folder deleted: what lies inside it is offered now
      // Alpha, Off and now Inside, which is no longer covered by a listed folder.
      QCOMPARE(list->topLevelItemCount(), 3);
      // Puts the simulator's folder back in the list, so that Inside is covered again.
      d.searchButton->click();
      // Needed before Ok: accepted while the lists are still being read, the dialog keeps the
      // ticks as they were stored.
      QTRY_VERIFY(!d.simulatorFolders->Reading());
      d.okButton->click();
    });
    QCOMPARE(ctx.initializeCount, 1);
    const hb::ini::IniFile after(SettingsPath().toStdString());
    QCOMPARE(hb::ReadSettingText(after, "Simulator", "Name"), QStringLiteral("Prepar3D v5"));
    QCOMPARE(hb::ReadSettingText(after, "Simulator", "Folder"), driveC_ + "/P3D5/");
    QCOMPARE(hb::ReadSettingText(after, "Simulator", "WinePrefix"), prefix_);
    // The default is the opposite of the expected value, so a missing key fails the check.
    QVERIFY(after.ReadBool("Simulator", "IncludeOwnFolders", false));
    // Off0 names a folder that the lists have on and the user unticked; On0 names one that they
    // have off and the user ticked.
    QCOMPARE(hb::ReadSettingText(after, "Simulator", "Off0"), packages + "/Alpha/SimObjects");
    QCOMPARE(hb::ReadSettingText(after, "Simulator", "On0"), packages + "/Off/SimObjects");

    // Next time the dialog shows the same, and the switch turns the lists off.
    ctx.catalogue.SearchFolders = QStringList{driveC_ + "/P3D5/"};
    // A new dialog with the simulator's folder in its list: the ticks come from the saved
    // settings, reversed against the lists, and Inside is not offered.
    ShowOptions(ctx, [&](OptionsDialog& d) {
      QTRY_VERIFY(!d.simulatorFolders->Reading());
      QCOMPARE(rows(d.simulatorFolders->folderTree),
               (QStringList{"[ ] " + packages + "/Alpha/SimObjects | Alpha (add-on.xml)",
                            "[x] " + packages + "/Off/SimObjects | Off (add-on.xml) - inactive: "
                                                "switched off"}));
      d.simulatorFolders->includeCheck->setChecked(false);
      QVERIFY(!d.simulatorFolders->folderTree->isEnabled());
      d.okButton->click();
    });
    // Here the default is true, again so that a missing key cannot pass for the expected false.
    QVERIFY(!hb::ini::IniFile(SettingsPath().toStdString()).ReadBool("Simulator", "IncludeOwnFolders", true));
  }

  // The lists are read on a worker: the dialog is there at once and the box fills in when they
  // arrive; Ok before that keeps the ticks as they were.
  void simulatorListsAreReadBesideTheDialog() {
    const QString sim = driveC_ + "/P3D5/";
    // The settings already name a simulator, so the dialog starts reading its lists when it opens,
    // without a search. /x/off is a stored choice that the lists below never mention.
    WriteChecked(SettingsPath(), ("[Simulator]\r\nName=Prepar3D v5\r\nFolder=" + sim +
                                  "\r\nWinePrefix=" + prefix_ + "\r\nOffCount=1\r\nOff0=/x/off\r\n")
                                     .toUtf8());
    // Starts with no permits, so the reader blocks until the test lets it go, which makes "still
    // reading" a state the test can hold.
    QSemaphore release;
    const QString listed = driveC_ + "/FSX";
    // Replaces the real reader for the whole process until it is reset below.
    hb::SetListReaderForTesting([&](const hb::Simulator& simulator) {
      release.acquire();
      hb::simulators::ListReport report;
      report.folders.push_back({listed, simulator.folder + "add-ons.cfg", "Alpha", true, {}});
      return report;
    });
    FakeMainWindow ctx(SettingsPath());
    ShowOptions(ctx, [&](OptionsDialog& d) {
      hb::SimulatorFoldersBox* box = d.simulatorFolders;
      QVERIFY(box->Reading());
      QVERIFY(box->simulatorLabel->text().contains(QStringLiteral("reading its lists")));
      QCOMPARE(box->folderTree->topLevelItemCount(), 0);
      d.show();
      QVERIFY(QTest::qWaitForWindowExposed(&d));  // shown and painted while the lists are read
      // Set up before the reader is let go, so that the signal cannot come before anything is
      // listening.
      QSignalSpy arrived(box, &hb::SimulatorFoldersBox::listsArrived);
      release.release();
      QVERIFY(arrived.wait(5000));
      QCOMPARE(box->folderTree->topLevelItemCount(), 1);
      QCOMPARE(box->folderTree->topLevelItem(0)->text(0), listed);
      d.okButton->click();
    });
    // The arrived list does not contain /x/off, yet Ok keeps the stored choice for it.
    QCOMPARE(hb::ReadSettingText(hb::ini::IniFile(SettingsPath().toStdString()), "Simulator", "Off0"),
             QStringLiteral("/x/off"));
    // Ok before the lists arrive: nothing the user did not see changes.
    ShowOptions(ctx, [&](OptionsDialog& d) {
      QVERIFY(d.simulatorFolders->Reading());
      d.okButton->click();
    });
    // The second reader is still waiting. It has to be let go before waitForDone, which waits for
    // the pool's workers, and must finish before the semaphore it holds by reference goes out of
    // scope.
    release.release();
    QThreadPool::globalInstance()->waitForDone();
    hb::SetListReaderForTesting({});
    const hb::ini::IniFile after(SettingsPath().toStdString());
    QCOMPARE(after.ReadInteger("Simulator", "OffCount", 0), 1);
    QCOMPARE(hb::ReadSettingText(after, "Simulator", "Off0"), QStringLiteral("/x/off"));
    QVERIFY(after.ReadBool("Simulator", "IncludeOwnFolders", false));
  }

  void autoFind_data() {
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<QString>("file");  // relative to drive_c, created before AutoFind
    QTest::addColumn<QString>("expected");  // relative to drive_c; empty: field unchanged
    // What the user is told when nothing is found ("@" stands for drive_c, "%" for the prefix).
    QTest::addColumn<QString>("said");
    QTest::newRow("trailing delimiter")
        << "C:\\FSX\\" << "FSX/airlines.cfg" << "FSX/airlines.cfg" << "";
    // The search takes the registered path up to its last delimiter: C:\FSX gives C:\, which is
    // drive_c.
    QTest::newRow("no trailing delimiter: the folder above")
        << "C:\\FSX" << "airlines.cfg" << "airlines.cfg" << "";
    // The expected text "@/." is drive_c with its delimiter, followed by the full stop of the
    // sentence.
    QTest::newRow("no trailing delimiter: not in the folder itself")
        << "C:\\FSX" << "FSX/airlines.cfg" << "" << "No airlines.cfg was found in @/.";
    // The match ignores case, but the field gets the name as it is spelled on disk.
    QTest::newRow("name in other case")
        << "C:\\FSX\\" << "FSX/Airlines.CFG" << "FSX/Airlines.CFG" << "";
    QTest::newRow("no file") << "C:\\FSX\\" << "" << "" << "No airlines.cfg was found in @/FSX/.";
    // The file does exist in drive_c, but without a registered simulator there is no folder to
    // look in.
    QTest::newRow("not registered")
        << "" << "airlines.cfg" << ""
        << "No airlines.cfg was found: no simulator was found to look in. Looked for Microsoft "
           "Flight Simulator X (boxed and Steam Edition) and Prepar3D v2 to v6 in the registry "
           "files (user.reg, system.reg) of the Wine prefix %.";
  }

  void autoFind() {
    QFETCH(QString, appPath);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QFETCH(QString, said);
    Register(appPath);
    const QString fileOnDisk = driveC_ + u'/' + file;
    if (!file.isEmpty()) WriteChecked(fileOnDisk, "KLM\r\n");
    // A bare airlines.cfg in the current folder is never picked up.
    const QString savedCwd = QDir::currentPath();
    // Makes the fixture's top directory current and puts a decoy file there, so that a lookup by
    // bare name would find it.
    QDir::setCurrent(tmp_.path());
    WriteChecked(tmp_.filePath("airlines.cfg"), "x");
    FakeMainWindow ctx(SettingsPath());
    QString shown;
    ShowOptions(ctx, [&](OptionsDialog& d) {
      d.callsignFileEdit->setText("/before/airlines.cfg");
      d.autoFindButton->click();
      shown = d.callsignFileEdit->text();
      d.cancelButton->click();
    });
    // The directory and files are put back before the checks, because a failing QCOMPARE returns
    // at once and would leave them for the next row.
    QDir::setCurrent(savedCwd);
    QFile::remove(tmp_.filePath("airlines.cfg"));
    if (!file.isEmpty()) QFile::remove(fileOnDisk);
    QCOMPARE(shown, expected.isEmpty() ? QStringLiteral("/before/airlines.cfg")
                                       : driveC_ + u'/' + expected);
    QStringList messages;
    // All recorded calls are compared, not just the messages, so an unexpected chooser fails the
    // test as well.
    for (const auto& call : ctx.dialogs.calls) messages << call.kind + u' ' + call.text;
    said.replace(u'@', driveC_).replace(u'%', prefix_);
    QCOMPARE(messages, said.isEmpty() ? QStringList() : QStringList{"ShowMessage " + said});
  }

  void browseCallsignFile() {
    const QString chosen = driveC_ + "/FSX/airlines.cfg";
    WriteChecked(chosen, "x");
    WriteChecked(SettingsPath(), "[Global]\nCSCallsign=/old/place/airlines.cfg\n");
    FakeMainWindow ctx(SettingsPath());
    // The first click on the browse button gets the empty answer, which is a cancel, and the
    // second gets the file.
    ctx.dialogs.files = {QString(), chosen};
    ShowOptions(ctx, [&](OptionsDialog& d) {
      d.browseButton->click();  // cancelled
      QCOMPARE(d.callsignFileEdit->text(), QStringLiteral("/old/place/airlines.cfg"));
      d.browseButton->click();
      QCOMPARE(d.callsignFileEdit->text(), chosen);
      d.okButton->click();
    });
    const auto opens = ctx.Calls("OpenFile");
    QCOMPARE(opens.size(), size_t(2));
    QCOMPARE(opens[0].text, QStringLiteral("/old/place/"));
    // The cancelled choice changed neither the field nor the start folder, so both choosers open
    // beside the configured file.
    QCOMPARE(opens[1].text, QStringLiteral("/old/place/"));
    QCOMPARE(ctx.dialogs.filters.first(), QStringLiteral("Airlines (airlines.cfg)"));
    const hb::ini::IniFile after(SettingsPath().toStdString());
    QCOMPARE(QString::fromStdString(after.ReadString("Global", "CSCallsign", "")), chosen);
    QFile::remove(chosen);
  }

  // Add and "..." each start where they were last used, the one's choice leaving the other's
  // start alone; a later showing of the dialog too.
  void choosersStartInTheirLastFolder() {
    const QString file = driveC_ + "/Other/airlines.cfg";
    WriteChecked(file, "x");
    WriteChecked(SettingsPath(), "[Global]\nCSCallsign=/old/place/airlines.cfg\n");
    FakeMainWindow ctx(SettingsPath());
    const QString added = tmp_.filePath("addons");
    QDir().mkpath(added);
    // The first showing uses the added folder, a cancel and the file; the second uses the two
    // remaining cancels for Add, and its browse click finds the queue empty.
    ctx.dialogs.files = {added, QString(), file, QString(), QString()};
    // Both showings end with Cancel, so the start folders are remembered even when the settings
    // are not saved.
    for (int showing = 0; showing < 2; ++showing)
      ShowOptions(ctx, [&](OptionsDialog& d) {
        d.addButton->click();
        d.addButton->click();  // (cancelled)
        d.browseButton->click();
        d.cancelButton->click();
      });
    const auto folders = ctx.Calls("ChooseFolder");
    const auto files = ctx.Calls("OpenFile");
    QCOMPARE(folders.size(), size_t(4));
    QCOMPARE(files.size(), size_t(2));
    QCOMPARE(folders[0].text, QString());  // the first time: no initial folder
    QCOMPARE(folders[1].text, added);
    // Nothing has been browsed yet, so the chooser starts beside the configured file and not in
    // the folder just added.
    QCOMPARE(files[0].text, QStringLiteral("/old/place/"));
    QCOMPARE(folders[2].text, added);
    // The settings still name /old/place, since Cancel saved nothing; the folder of the last
    // chosen file takes precedence over it.
    QCOMPARE(files[1].text, driveC_ + "/Other");
    QFile::remove(file);
  }

  // A Linux name may hold a line break, which no settings value can: refused where it comes in,
  // so Ok still writes every key and reloads.
  void nameWithLineBreakIsRefused_data() {
    // The object name of the button, which the test looks up with findChild.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("lineBreak");
    QTest::newRow("Add, LF") << "addButton" << "\n";
    QTest::newRow("Add, CR") << "addButton" << "\r";
    QTest::newRow("Search for FSX") << "searchButton" << "\n";
    QTest::newRow("...") << "browseButton" << "\n";
    QTest::newRow("AutoFind") << "autoFindButton" << "\r";
  }

  void nameWithLineBreakIsRefused() {
    QFETCH(QString, button);
    QFETCH(QString, lineBreak);
    const QString odd = driveC_ + "/FS" + lineBreak + "X";
    QVERIFY(QDir().mkpath(odd));
    WriteChecked(odd + "/airlines.cfg", "KLM\r\n");
    // The trailing backslash makes AutoFind look inside the odd folder itself. Register escapes
    // the line break, so the registry file keeps its one line per value.
    Register("C:\\FS" + lineBreak + "X\\");
    FakeMainWindow ctx(SettingsPath());
    ctx.catalogue.SearchFolders = QStringList{"/a/"};
    // The browse button needs a file and Add a folder. The Search and AutoFind rows take their
    // path from the registry instead.
    ctx.dialogs.files.push_back(button == "browseButton" ? odd + "/airlines.cfg" : odd);
    ShowOptions(ctx, [&](OptionsDialog& d) {
      d.callsignFileEdit->setText("/cs/airlines.cfg");
      d.findChild<QPushButton*>(button)->click();
      // The same checks hold for each row: whichever button was used, neither the list nor the
      // field has changed.
      QCOMPARE(Lines(d.folderList), QStringList{"/a/"});
      QCOMPARE(d.callsignFileEdit->text(), QStringLiteral("/cs/airlines.cfg"));
      d.okButton->click();
    });
    // Removed before the checks, so a failing one does not leave the odd folder behind.
    QDir(odd).removeRecursively();
    const auto messages = ctx.Calls("ShowMessage");
    QCOMPARE(messages.size(), size_t(1));
    QVERIFY2(messages[0].text.contains("line break"), qPrintable(messages[0].text));
    QCOMPARE(ctx.initializeCount, 1);
    const hb::ini::IniFile after(SettingsPath().toStdString());
    QCOMPARE(after.ReadInteger("Directories", "DirCount", -1), 1);
    QCOMPARE(after.ReadString("Directories", "Dir0", ""), std::string("/a/"));
    QCOMPARE(after.ReadString("Global", "CSCallsign", ""), std::string("/cs/airlines.cfg"));
  }

  void nameTheFilesEncodingCannotHoldIsRefused() {
    // The byte E9 followed by a plain letter is not valid UTF-8, so the file counts as being in an
    // 8-bit encoding, and new names have to fit that encoding.
    WriteChecked(SettingsPath(), "[Directories]\r\nDirCount=1\r\nDir0=/jeux/A\xe9roports/\r\n");
    const QString accented = QString::fromUtf8("/jeux/A\xc3\xa9roports/");
    const QString cafe = QString::fromUtf8("/jeux/Caf\xc3\xa9/");
    FakeMainWindow ctx(SettingsPath());
    ctx.catalogue.SearchFolders = QStringList{accented};
    // The first name has letters the file's encoding lacks and is refused with a message; the
    // second needs just the same accented letter that is already there and is accepted.
    ctx.dialogs.files = {QString::fromUtf8("/home/\xd0\xbf\xd0\xb8\xd0\xbb\xd0\xbe\xd1\x82"), cafe};
    ShowOptions(ctx, [&](OptionsDialog& d) {
      d.addButton->click();
      QCOMPARE(Lines(d.folderList), QStringList{accented});
      d.addButton->click();
      QCOMPARE(Lines(d.folderList), (QStringList{accented, cafe}));
      d.okButton->click();
    });
    const auto messages = ctx.Calls("ShowMessage");
    QCOMPARE(messages.size(), size_t(1));
    QVERIFY2(messages[0].text.contains("encoding"), qPrintable(messages[0].text));
    const hb::ini::IniFile after(SettingsPath().toStdString());
    QCOMPARE(hb::ReadSettingText(after, "Directories", "Dir1"), cafe);
    // ReadString gives the raw bytes: the accent is still the single byte E9, so saving did not
    // convert the file to UTF-8.
    QCOMPARE(after.ReadString("Directories", "Dir0", ""), std::string("/jeux/A\xe9roports/"));
  }

  void cancelAndCloseWriteNothing_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("closed") << 1;
    QTest::newRow("Escape") << 2;
  }

  void cancelAndCloseWriteNothing() {
    QFETCH(int, how);
    const QByteArray before = "[Directories]\nDirCount=1\nDir0=/a/\n";
    WriteChecked(SettingsPath(), before);
    FakeMainWindow ctx(SettingsPath());
    ctx.catalogue.SearchFolders = QStringList{"/a/"};
    ctx.dialogs.files.push_back("/b");
    // Starts as true, so the check below passes only if the callback ran to its end and read the
    // dialog's answer.
    bool accepted = true;
    ShowOptions(ctx, [&](OptionsDialog& d) {
      // A new folder and a changed tick are both pending, so a write on any of the three ways out
      // would alter the file.
      d.addButton->click();
      d.dumpCheck->setChecked(true);
      if (how == 0)
        d.cancelButton->click();
      else if (how == 1)
        d.close();
      else
        QTest::keyClick(&d, Qt::Key_Escape);
      accepted = d.Accepted();
    });
    QVERIFY(!accepted);
    QCOMPARE(ctx.initializeCount, 0);
    QCOMPARE(ReadAll(SettingsPath()), before);
  }

  void refusedWriteIsReportedAndNothingReloads() {
    const QByteArray before = "[Debug]\nDumpDB=0\n";
    WriteChecked(SettingsPath(), before);
    FakeMainWindow ctx(SettingsPath());
    // Returning false makes the write fail, whatever the path.
    hb::files::SetWriteFaultForTesting([](const std::string&) { return false; });
    ShowOptions(ctx, [](OptionsDialog& d) {
      d.dumpCheck->setChecked(true);
      d.okButton->click();
    });
    // The fault applies to the whole process. It is cleared before the checks, since one that
    // fails would return early and leave later tests unable to write.
    hb::files::SetWriteFaultForTesting({});
    QCOMPARE(ctx.initializeCount, 0);
    QCOMPARE(ctx.Calls("ShowMessage").size(), size_t(1));
    QVERIFY(ctx.Calls("ShowMessage")[0].text.contains("FSXHangarbook.ini"));
    // The old file is intact to the byte, so the refused write did not leave a truncated or
    // partial one.
    QCOMPARE(ReadAll(SettingsPath()), before);
  }

  void controlsAndScreenshots() {
    Register("C:\\FSX\\");
    FakeMainWindow ctx(SettingsPath());
    // The folders below /home and /mnt are sample text for the list and the screenshots; the test
    // does not create them.
    ctx.catalogue.SearchFolders =
        QStringList{driveC_ + "/FSX/", "/home/pilot/Addon Aircraft/", "/mnt/games/AI Traffic/"};
    const QString dir = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    ShowOptions(ctx, [&](OptionsDialog& d) {
      QCOMPARE(d.windowTitle(), QStringLiteral("Options"));
      QCOMPARE(d.tabs->count(), 2);
      QCOMPARE(d.tabs->tabText(0), QStringLiteral("General"));
      QCOMPARE(d.tabs->tabText(1), QStringLiteral("Extended"));
      // Object names with their captions. The names matter too, because findChild looks the
      // buttons up by them.
      const std::pair<const char*, const char*> texts[] = {
          {"okButton", "&Ok"}, {"cancelButton", "&Cancel"}, {"addButton", "&Add"},
          {"deleteButton", "&Delete"}, {"searchButton", "&Search for FSX"},
          {"browseButton", "&..."}, {"autoFindButton", "A&utoFind"}};
      // The captions, each with an access key of its own.
      QSet<QKeySequence> keys;
      for (const auto& [name, text] : texts) {
        QPushButton* button = d.findChild<QPushButton*>(name);
        QCOMPARE(button->text(), QString::fromLatin1(text));
        // The mnemonic of "&Ok" is Alt+O. AutoFind uses its u because Add already has Alt+A.
        keys.insert(QKeySequence::mnemonic(button->text()));
      }
      // A set drops duplicates, so seven keys for seven buttons means that no two share one.
      QCOMPARE(keys.size(), int(std::size(texts)));
      // The caption is just dots, so a screen reader needs a name that says what the button does.
      QCOMPARE(QAccessible::queryAccessibleInterface(d.browseButton)->text(QAccessible::Name),
               QStringLiteral("Choose the airlines.cfg"));
      QVERIFY(d.findChild<QWidget*>("folderList"));
      QCOMPARE(d.findChild<QCheckBox*>("dumpCheck")->text(),
               QStringLiteral("Dump database on application exit"));
      d.callsignFileEdit->setText(driveC_ + "/FSX/airlines.cfg");
      d.folderList->item(1)->setSelected(true);
      d.show();
      QVERIFY(QTest::qWaitForWindowExposed(&d));
      // Pictures are taken only on request through the environment variable; the checks above run
      // either way.
      if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(d.grab().save(dir + "/options_general.png"));
        // The grab shows the current tab alone, so the Extended page has to be brought to the
        // front first.
        d.tabs->setCurrentIndex(1);
        d.dumpCheck->setChecked(true);
        QVERIFY(d.grab().save(dir + "/options_extended.png"));
      }
      d.cancelButton->click();
    });
  }
};

// Generates main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(OptionsDialogTest)
#include "OptionsDialogTest.moc"
