// Install Texture through the window: a download installed already updates the installed one
// (chosen by its access key in the preview) and Undo gives the folder and the file back byte
// for byte; several downloads chosen at once, or dropped on the tree, go in as one step, a
// download that cannot be installed named and left out.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "common/Dialogs.h"
#include "hbtest/AppPaths.h"
#include "hbtest/FleetFixture.h"
#include "install/InstallCommands.h"
#include "install/InstallTexturesDialog.h"
#include "install/UpdateChoice.h"

using namespace hb;

namespace {

// A file that cannot be opened reads as "<missing>" and not as an empty array, so a comparison
// with expected bytes fails with a visible reason and an absent file is not taken for an empty
// one.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first, so a test can name a file in a texture folder that does not
// exist yet. Truncate replaces earlier contents.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

// Every path below a folder with its bytes.
QStringList Tree(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // mid(root.size() + 1) drops the root and its slash. A folder is listed by its path alone and
    // a file as path=contents, so below texture.Blue the file c172.dds becomes "c172.dds=DDS
    // Blue".
    out << path.mid(root.size() + 1) + (QFileInfo(path).isDir() ? QString() : u'=' + QString::fromLatin1(ReadAll(path)));
  }
  // The iterator promises no order; sorted, two listings of an unchanged folder compare equal.
  out.sort();
  return out;
}

// A grab of a preview for the eye, when the run asks for them.
void SaveScreenshot(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("HB_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  widget->grab().save(QDir(folder).filePath(name));
}

// A repaint as published, unpacked: texture.<name> and a readme with its section. Returns the
// readme (a file of the download stands for its folder).
QString WriteRepaint(const QString& folder, const QString& name, const QByteArray& thumb) {
  // Starts from nothing, as two tests write to dl/Blue and files of the earlier one must not join
  // this download.
  QDir(folder).removeRecursively();
  WriteAll(folder + QStringLiteral("/texture.%1/thumbnail.jpg").arg(name), thumb);
  WriteAll(folder + QStringLiteral("/texture.%1/c172.dds").arg(name), "DDS " + name.toLatin1());
  // The section carries x in place of a number, which the install has to replace by a free one.
  // For Blue the title is "Cessna Blue", ui_variation "Blue 2024" and texture "Blue", so a test
  // can tell which key ends up as the tree's caption and which as the folder.
  WriteAll(folder + QStringLiteral("/readme.txt"),
           "Add this:\r\n\r\n[fltsim.x]\r\ntitle=Cessna " + name.toLatin1() +
               "\r\nui_variation=" + name.toLatin1() + " 2024\r\ntexture=" + name.toLatin1() +
               "\r\n\r\nEnjoy.\r\n");
  return folder + QStringLiteral("/readme.txt");
}

}  // namespace

// Each test writes its own aircraft.cfg for aircraft A02, opens a window on the shared fleet with
// Start, and runs a command through Ends, Trigger or UndoInstall while a timer set by OnDialog
// answers the preview. Results are then read from the files on disk and from dialogs_.calls. The
// cfg has to be written before Start, since the catalogue is built there.
class InstallManyWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString sim_, cfg_, aircraft_;
  QByteArray original_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;

  MainWindow& Start() {
    fixture::WriteSettings(hbtest::AppPathsIn(dir_.path()).settingsFile, {sim_});
    window_ = std::make_unique<MainWindow>(hbtest::AppPathsIn(dir_.path()), dialogs_);
    window_->show();
    // The spy is connected before Build because it records only signals emitted after it was made.
    // A build that does not end gives a warning here and lets the test's own checks fail.
    QSignalSpy ended(window_.get(), &MainWindow::buildEnded);
    window_->Browser().Build();
    if (!ended.wait(30000)) qWarning("the build did not end");
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("main window not active");
    return *window_;
  }
  // Finds the first leaf with this caption in column 0. The childCount test skips groups and
  // aircraft that carry the same text, and a null result means that no such variation is in the
  // tree.
  QTreeWidgetItem* VariationNode(const QString& caption) const {
    for (QTreeWidgetItemIterator it(window_->aircraftTree); *it; ++it)
      if ((*it)->childCount() == 0 && (*it)->text(0) == caption) return *it;
    return nullptr;
  }
  // scrollToItem comes first because it opens collapsed parents and brings the row into view;
  // visualItemRect gives viewport coordinates, which are of use to a click only for a visible row.
  void Click(QTreeWidgetItem* item) {
    window_->aircraftTree->scrollToItem(item);
    QTest::mouseClick(window_->aircraftTree->viewport(), Qt::LeftButton, {},
                      window_->aircraftTree->visualItemRect(item).center());
  }
  // Answers the first modal dialog of type D once it is shown.
  template <class D>
  void OnDialog(QTimer& timer, std::function<void(D&)> answer) {
    // A modal dialog holds up the code that opened it, so the answer has to come from a timer that
    // keeps firing in the dialog's own event loop. It looks every 20 ms until the active modal
    // widget is a D.
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&timer, answer] {
      auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
      if (!d) return;
      // Stopped before the answer runs, as the answer may handle events itself and must not be
      // called a second time. The timer is held by reference, so it has to outlive the command
      // under test.
      timer.stop();
      answer(*d);
    });
    timer.start();
  }
  // Waits for the command's last word, and the rebuild after a success.
  bool Ends(const std::function<void()>& start) {
    QSignalSpy rebuilt(window_.get(), &MainWindow::buildEnded);
    // Counted before start, so only a dialog recorded by this command can end the wait below; the
    // tests read the same list for earlier commands too.
    const std::size_t calls = dialogs_.calls.size();
    start();
    const bool said = QTest::qWaitFor(
        [&] {
          return dialogs_.calls.size() > calls && (dialogs_.calls.back().kind == u"ShowDone" ||
                                                   dialogs_.calls.back().kind == u"ShowMessage");
        },
        30000);
    if (!said) return false;
    // A plain message means that the command stopped without a change, so no rebuild is awaited.
    // The message titled "Undo Install" is the exception: it reports a finished undo, which a
    // rebuild follows just as it follows ShowDone.
    if (dialogs_.calls.back().kind == u"ShowMessage" && dialogs_.calls.back().title != u"Undo Install")
      return true;
    // The rebuild may have ended while the message was still awaited. The spy is therefore looked
    // at first, since wait() would sit there for a further signal.
    return (!rebuilt.isEmpty() || rebuilt.wait(30000)) && !window_->Browser().BuildRunning();
  }
  bool Trigger(const char* action) {
    return Ends([&] { window_->findChild<QAction*>(QString::fromLatin1(action))->trigger(); });
  }
  bool UndoInstall() {
    // Answers the question that Undo Install asks before it acts.
    dialogs_.yesNo = {true};
    return Trigger("actUndoInstall");
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Set before a window exists, so that what the install keeps for its undo and what goes to the
    // trash land in the temporary folder.
    qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
    sim_ = fixture::WriteFleet(dir_.filePath(QStringLiteral("fsx")));
    aircraft_ = sim_ + QStringLiteral("/A02");
    cfg_ = aircraft_ + QStringLiteral("/aircraft.cfg");
    original_ = ReadAll(cfg_);
  }
  void init() { dialogs_ = ScriptedDialogs(); }
  void cleanup() {
    // The window goes before the files under it are put back, so no open catalogue stands on a
    // folder that is being removed.
    window_.reset();
    WriteAll(cfg_, original_);
    // The pattern takes in texture.Blue, texture.Green, texture.Yellow and numbered copies such as
    // texture.Blue_2, and leaves the fleet's own texture.T0 for the next test.
    for (const QString& f : QDir(aircraft_).entryList({QStringLiteral("texture.[BGY]*")}, QDir::Dirs))
      QDir(aircraft_ + u'/' + f).removeRecursively();
  }

  void updateTheInstalledOneAndUndoIt() {
    // Blue is installed, with a file of the user's own in its folder; the file ends without a
    // line end and has comments.
    const QByteArray before =
        "; Cessna 172\r\n[fltsim.0]\r\ntitle=Cessna Red\r\nui_variation=Red\r\ntexture=T0\r\n\r\n"
        "[fltsim.1]\r\ntitle=Cessna Blue\r\n// mine\r\nui_variation=Blue\r\ntexture=Blue\r\n"
        "atc_id=N123\r\n\r\n[General]\r\natc_type=Cessna\r\natc_model=172";
    WriteAll(cfg_, before);
    WriteAll(aircraft_ + QStringLiteral("/texture.Blue/thumbnail.jpg"), "old thumb");
    WriteAll(aircraft_ + QStringLiteral("/texture.Blue/my notes.txt"), "mine");
    // Taken before the install, as the state that Undo has to reach again, contents included.
    const QStringList folderBefore = Tree(aircraft_ + QStringLiteral("/texture.Blue"));
    MainWindow& w = Start();
    Click(VariationNode(QStringLiteral("Red")));
    dialogs_.files = {WriteRepaint(dir_.filePath(QStringLiteral("dl/Blue v2")), QStringLiteral("Blue"), "new thumb")};

    bool offered = false, copyFirst = false;
    QString files, section, folder;
    QTimer preview;
    OnDialog<InstallTextureDialog>(preview, [&](InstallTextureDialog& d) {
      offered = d.updateChoice->isVisible();
      copyFirst = d.updateChoice->copyRadio->isChecked();
      folder = d.folderLabel->text();
      // Chosen by keyboard: focus, then Space. The labels are read after it because they describe
      // the choice in force; folderLabel was read before it and still names the copy.
      d.updateChoice->updateRadio->setFocus();
      QTest::keyClick(d.updateChoice->updateRadio, Qt::Key_Space);
      files = d.updateChoice->filesLabel->text();
      SaveScreenshot(&d, QStringLiteral("install-texture-update.png"));
      section = d.sectionText->toPlainText();
      QTest::mouseClick(d.installButton, Qt::LeftButton);
    });
    QVERIFY(Trigger("actInstallTexture"));
    QVERIFY(offered);
    QVERIFY(copyFirst);  // a copy unless the user chose otherwise
    QVERIFY2(folder.startsWith(QStringLiteral("texture.Blue_2")), qPrintable(folder));
    // The counts come from the two folders: c172.dds is new, thumbnail.jpg exists in both, and "my
    // notes.txt" is only in the installed one.
    QVERIFY2(files.contains(QStringLiteral("1 file added, 1 replaced, 1 the download does not hold left as they are")),
             qPrintable(files));
    QVERIFY2(files.contains(QStringLiteral("new values of ui_variation")), qPrintable(files));
    // The installed section keeps its comment, its atc_id and its order. Title and texture are the
    // same in the readme, so ui_variation is the one key that gets a new value.
    QCOMPARE(section, QStringLiteral("[fltsim.1]\ntitle=Cessna Blue\n// mine\nui_variation=Blue 2024\n"
                                     "texture=Blue\natc_id=N123"));
    QVERIFY2(dialogs_.calls.back().kind == u"ShowDone", qPrintable(dialogs_.calls.back().text));
    QVERIFY2(dialogs_.calls.back().text.startsWith(QStringLiteral("[fltsim.1] updated (texture.Blue: 1 added, 1 replaced, 1 kept)")),
             qPrintable(dialogs_.calls.back().text));
    // The expected file is the earlier one with a single line replaced, which also proves that the
    // comments and the last line without a line end came through.
    QCOMPARE(ReadAll(cfg_), QByteArray(before).replace("ui_variation=Blue\r\n", "ui_variation=Blue 2024\r\n"));
    QCOMPARE(Tree(aircraft_ + QStringLiteral("/texture.Blue")),
             (QStringList{"c172.dds=DDS Blue", "my notes.txt=mine", "thumbnail.jpg=new thumb"}));
    QVERIFY(!QFileInfo::exists(aircraft_ + QStringLiteral("/texture.Blue_2")));

    QVERIFY(UndoInstall());
    // Undo reports with ShowMessage, not ShowDone, which is why Ends tests for its title.
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowMessage"));
    QCOMPARE(ReadAll(cfg_), before);
    QCOMPARE(Tree(aircraft_ + QStringLiteral("/texture.Blue")), folderBefore);
    (void)w;
  }

  void severalDownloadsChosenAtOnce() {
    const QByteArray before = "[fltsim.0]\r\ntitle=Cessna Red\r\nui_variation=Red\r\ntexture=T0\r\n"
                              "\r\n[General]\r\natc_type=Cessna\r\n";
    WriteAll(cfg_, before);
    const QString blue = WriteRepaint(dir_.filePath(QStringLiteral("dl/Blue")), QStringLiteral("Blue"), "b");
    const QString green = WriteRepaint(dir_.filePath(QStringLiteral("dl/Green")), QStringLiteral("Green"), "g");
    // A readme without a texture folder, placed between two good downloads in the list so that a
    // number wrongly used up by it would show in the third one's section.
    const QString broken = dir_.filePath(QStringLiteral("dl/Broken/readme.txt"));
    WriteAll(broken, "no texture folder here");
    Start();
    Click(VariationNode(QStringLiteral("Red")));
    dialogs_.fileLists = {{blue, broken, green}};

    QStringList rows;
    bool installable = false;
    QTimer preview;
    OnDialog<InstallTexturesDialog>(preview, [&](InstallTexturesDialog& d) {
      // Joins name, folder and the start of the last column. Its text is cut at the first colon,
      // so "Not installed: " with its reason becomes "Not installed" and the test does not depend
      // on the wording.
      for (int r = 0; r < d.downloadsTable->rowCount(); ++r)
        rows << d.downloadsTable->item(r, 0)->text() + u'|' + d.downloadsTable->item(r, 1)->text() +
                    u'|' + d.downloadsTable->item(r, 3)->text().section(u':', 0, 0);
      installable = d.installButton->isEnabled();
      SaveScreenshot(&d, QStringLiteral("install-textures.png"));
      QTest::mouseClick(d.installButton, Qt::LeftButton);
    });
    QVERIFY(Trigger("actInstallTexture"));
    // [fltsim.0] is taken, so Blue gets 1 and Green gets 2; the broken download uses up no number.
    QCOMPARE(rows, (QStringList{"Blue|texture.Blue|[fltsim.1]", "Broken||Not installed",
                                "Green|texture.Green|[fltsim.2]"}));
    QVERIFY(installable);
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowDone"));
    const QString said = dialogs_.calls.back().text;
    QVERIFY2(said.startsWith(QStringLiteral("Installed 2 downloads in")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("Not installed: Broken: ")), qPrintable(said));
    // Both sections go directly after the last [fltsim] section, before the blank line that sets
    // off [General], and take over the file's CRLF line ends.
    QCOMPARE(ReadAll(cfg_),
             QByteArray("[fltsim.0]\r\ntitle=Cessna Red\r\nui_variation=Red\r\ntexture=T0\r\n"
                        "[fltsim.1]\r\ntitle=Cessna Blue\r\nui_variation=Blue 2024\r\ntexture=Blue\r\n"
                        "[fltsim.2]\r\ntitle=Cessna Green\r\nui_variation=Green 2024\r\ntexture=Green\r\n"
                        "\r\n[General]\r\natc_type=Cessna\r\n"));
    // The rebuilt tree shows ui_variation, so the caption is "Blue 2024" while the folder is
    // texture.Blue.
    QVERIFY(VariationNode(QStringLiteral("Blue 2024")));
    QVERIFY(VariationNode(QStringLiteral("Green 2024")));

    // One step takes both back.
    QVERIFY(UndoInstall());
    QCOMPARE(ReadAll(cfg_), before);
    QVERIFY(!QFileInfo::exists(aircraft_ + QStringLiteral("/texture.Blue")));
    QVERIFY(!QFileInfo::exists(aircraft_ + QStringLiteral("/texture.Green")));
  }

  void downloadsDroppedOnTheTree() {
    // This file has bare LF line ends and nothing after its one section, so the new sections are
    // expected at the end of the file and with LF.
    const QByteArray before = "[fltsim.0]\ntitle=Cessna Red\nui_variation=Red\ntexture=T0\n";
    WriteAll(cfg_, before);
    const QString blue = WriteRepaint(dir_.filePath(QStringLiteral("dl/Blue")), QStringLiteral("Blue"), "b");
    const QString yellow = WriteRepaint(dir_.filePath(QStringLiteral("dl/Yellow")), QStringLiteral("Yellow"), "y");
    MainWindow& w = Start();
    // Nothing selected: the drop on the variation chooses the aircraft.
    QTreeWidgetItem* red = VariationNode(QStringLiteral("Red"));
    QVERIFY(red);
    w.aircraftTree->scrollToItem(red);
    const QPoint at = w.aircraftTree->visualItemRect(red).center();
    QMimeData mime;
    // The folders themselves are dragged here, where the file dialog test hands over a readme;
    // either one stands for the download.
    mime.setUrls({QUrl::fromLocalFile(QFileInfo(blue).absolutePath()),
                  QUrl::fromLocalFile(QFileInfo(yellow).absolutePath())});
    // An item view gets its drag and drop events on the viewport, in the coordinates that
    // visualItemRect returns.
    QWidget* viewport = w.aircraftTree->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QMimeData text;
    text.setText(QStringLiteral("not a download"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &refused);
    QVERIFY(!refused.isAccepted());

    QString into;
    QStringList sections;
    QTimer preview;
    OnDialog<InstallTexturesDialog>(preview, [&](InstallTexturesDialog& d) {
      into = d.targetLabel->text();
      for (int r = 0; r < d.downloadsTable->rowCount(); ++r) sections << d.downloadsTable->item(r, 3)->text();
      QTest::mouseClick(d.installButton, Qt::LeftButton);
    });
    // The drop is sent inside Ends, so the count of dialog calls is taken before it and the wait
    // covers both the install and the rebuild.
    QVERIFY(Ends([&] {
      QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
      QApplication::sendEvent(viewport, &drop);
      QVERIFY(drop.isAccepted());
    }));
    // No variation was selected, so this file can only have come from the row under the drop
    // point.
    QCOMPARE(QDir::fromNativeSeparators(into), cfg_);
    QCOMPARE(sections, (QStringList{"[fltsim.1]", "[fltsim.2]"}));
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowDone"));
    QCOMPARE(ReadAll(cfg_),
             before + "[fltsim.1]\ntitle=Cessna Blue\nui_variation=Blue 2024\ntexture=Blue\n"
                      "[fltsim.2]\ntitle=Cessna Yellow\nui_variation=Yellow 2024\ntexture=Yellow\n");
  }
};

QTEST_MAIN(InstallManyWindowTest)
#include "InstallManyWindowTest.moc"
