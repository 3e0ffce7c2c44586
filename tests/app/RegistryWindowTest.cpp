// The registry read once per catalogue build, offscreen: the build's simulator lists, the
// welcome page's look-up and the Options dialog share one reading of the followed Wine prefix,
// and a change of its user.reg between builds is what the next build follows.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <mutex>

#include "app/MainWindow.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "common/Dialogs.h"
#include "hbtest/AppPaths.h"
#include "hbtest/FleetFixture.h"
#include "options/OptionsDialog.h"
#include "options/SimulatorFoldersBox.h"
#include "simulators/SimulatorPath.h"

using namespace hb;

namespace {

// Creates missing parent folders and replaces earlier content, so WriteUserReg can rewrite
// user.reg between builds. A failed QVERIFY returns from this helper only; its caller runs on.
void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// How often each registry file was read, by name.
struct ReadCounter {
  // Guards reads, which the hook fills on whichever thread reads a registry file while the test
  // asks through Of().
  std::mutex mutex;
  QHash<QString, int> reads;
  int Of(const QString& name) {
    std::lock_guard<std::mutex> lock(mutex);
    // A name never read gives 0 and adds no entry.
    return reads.value(name);
  }
};

}  // namespace

// initTestCase lays out one Wine prefix and installs the counting hook; the test then writes
// user.reg, builds, and compares folders and read counts. The counts are never reset, so they add
// up over the builds.
class RegistryWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString prefix_;
  // Canonical path of drive_c; the expected folders are compared as strings, so links in the
  // temporary path must be resolved first.
  QString driveC_;
  ReadCounter counter_;

  // user.reg with boxed FSX and the roaming AppData the lists are read from.
  void WriteUserReg(const QByteArray& appData) {
    Write(prefix_ + "/user.reg",
          "WINE REGISTRY Version 2\n\n"
          "[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1\n"
          "\"AppPath\"=\"C:\\\\FSX\\\\\"\n\n"
          "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
          "\"AppData\"=\"C:\\\\users\\\\pilot\\\\" + appData + "\"\n");
  }
  // An fsx.cfg below drive_c/users/pilot/appData that names drive_c/hangar.
  void WriteFsxCfg(const QString& appData, const QString& hangar) {
    Write(driveC_ + "/users/pilot/" + appData + "/Microsoft/FSX/fsx.cfg",
          "[Main]\r\nSimObjectPaths.0=C:\\" + hangar.toUtf8() + "\r\n");
    Write(driveC_ + "/" + hangar + "/Plane/aircraft.cfg",
          "[General]\r\natc_type=" + hangar.toUtf8() + "\r\n[fltsim.0]\r\ntitle=" +
              hangar.toUtf8() + "\r\n");
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    prefix_ = dir_.filePath(QStringLiteral("wine"));
    QVERIFY(QDir().mkpath(prefix_ + "/drive_c/FSX/SimObjects"));
    QVERIFY(QDir().mkpath(prefix_ + "/dosdevices"));
    // The link's target is relative to dosdevices, so c: leads to the prefix's own drive_c.
    QVERIFY(QFile::link("../drive_c", prefix_ + "/dosdevices/c:"));
    // Must follow the mkpath above: canonicalFilePath() is empty for a path that does not exist.
    driveC_ = QFileInfo(prefix_ + "/drive_c").canonicalFilePath();
    qputenv("WINEPREFIX", prefix_.toUtf8());
    qputenv("HOME", dir_.filePath(QStringLiteral("home")).toUtf8());  // no Steam there
    qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
    Write(prefix_ + "/system.reg", "WINE REGISTRY Version 2\n\n");
    // Both configurations exist from the start; only AppData in user.reg decides between them:
    // Roaming leads to HangarA, Other to HangarB.
    WriteFsxCfg("Roaming", "HangarA");
    WriteFsxCfg("Other", "HangarB");
    RegistrySnapshot::SetFileReadHookForTesting([this](const QString& file) {
      std::lock_guard<std::mutex> lock(counter_.mutex);
      ++counter_.reads[QFileInfo(file).fileName()];
    });
  }
  // The hook captures this, so it must be gone before the test object is.
  void cleanupTestCase() { RegistrySnapshot::SetFileReadHookForTesting({}); }

  void oneReadingPerBuildSharedByListsWelcomePageAndOptions() {
    WriteUserReg("Roaming");
    const QString home = dir_.filePath(QStringLiteral("run"));
    const QString fleet = fixture::WriteFleet(home + QStringLiteral("/fleet"));
    fixture::WriteSettings(hbtest::AppPathsIn(home).settingsFile, {fleet},
                           "[Simulator]\r\nName=Microsoft Flight Simulator X\r\nFolder=" +
                               driveC_ + "/FSX/\r\nWinePrefix=" + prefix_ +
                               "\r\nIncludeOwnFolders=1\r\n");
    ScriptedDialogs dialogs;
    MainWindow w(hbtest::AppPathsIn(home), dialogs);
    w.show();
    // QVERIFY in here leaves only the lambda, so callers check currentTestFailed() afterwards. The
    // spy is connected before Build() starts.
    auto build = [&] {
      QSignalSpy ended(&w, &MainWindow::buildEnded);
      w.Browser().Build();
      QVERIFY(ended.wait(30000));
      // Without this wait, a second reading by the look-up could come after the counts are
      // compared and go unnoticed.
      QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));  // the welcome page's look-up
      QCoreApplication::processEvents();
    };
    build();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(w.Catalog().SimulatorFolders, QStringList{driveC_ + "/HangarA"});
    QCOMPARE(counter_.Of("user.reg"), 1);
    QCOMPARE(counter_.Of("system.reg"), 1);

    // Options shows the lists from the build's reading.
    QStringList offered;
    // Queued before the action is triggered, because the modal dialog's event loop is what runs
    // it. If no Options dialog is active, offered stays empty and the comparison below fails.
    QTimer::singleShot(0, &w, [&] {
      auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      QSignalSpy arrived(dialog->simulatorFolders, &SimulatorFoldersBox::listsArrived);
      // Waits only while the lists are outstanding; once they are in, no further signal need come.
      if (dialog->simulatorFolders->Reading()) arrived.wait(10000);
      QTreeWidget* tree = dialog->simulatorFolders->folderTree;
      for (int i = 0; i < tree->topLevelItemCount(); ++i) offered << tree->topLevelItem(i)->text(0);
      // Closes the dialog so that trigger() can return.
      dialog->cancelButton->click();
    });
    w.findChild<QAction*>(QStringLiteral("actOptions"))->trigger();
    QCOMPARE(offered, QStringList{driveC_ + "/HangarA"});
    QCOMPARE(counter_.Of("user.reg"), 1);

    // The next build reads the files again and follows what they say now.
    WriteUserReg("Other");
    build();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(w.Catalog().SimulatorFolders, QStringList{driveC_ + "/HangarB"});
    // One more than after the first build: 1 + 1 = 2, with nothing added by Options.
    QCOMPARE(counter_.Of("user.reg"), 2);
    QCOMPARE(counter_.Of("system.reg"), 2);
  }
};

QTEST_MAIN(RegistryWindowTest)
#include "RegistryWindowTest.moc"
