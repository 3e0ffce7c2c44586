// The four commands and Undo as the window runs them: the previews, the questions, the message
// with its undo button, the rebuild afterwards; refusals shown with nothing written.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "ArchiveWriter.h"
#include "InstallFixture.h"
#include "catalogue/Catalogue.h"
#include "hbtest/FakeMainContext.h"
#include "hbtest/FleetFixture.h"
#include "install/InstallCommands.h"
#include "undo/UndoStore.h"

using fixture::Member;
using fixture::ReadFile;

class InstallCommandsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString root_;  // <dir>/SimObjects
  std::unique_ptr<hbtest::FakeMainWindow> ctx_;
  std::unique_ptr<hb::InstallCommands> cmd_;

  std::string Path(const QString& rel) const {
    return QString(dir_.path() + u'/' + rel).toStdString();
  }
  std::string Cessna() const {
    return QString(root_ + QStringLiteral("/A02/aircraft.cfg")).toStdString();
  }

  void Build() { ctx_->Build(QStringList{root_}); }
  // Selects the first variation of the aircraft of that type.
  void Select(const QString& type) {
    const hb::TtvXML& db = ctx_->catalogue.Database;
    for (int k = 0; k < db.ChildCount(); ++k)
      if (QString::fromStdU16String(db.Child(k)->AttributeValue(u"airtype")) == type) {
        ctx_->hasSelection = true;
        ctx_->selected = hb::NewItemRef(k, 0, 0);
        return;
      }
    QFAIL("no such aircraft");
  }
  // Runs a command to its end (its work runs on a worker).
  void RunToEnd(void (hb::InstallCommands::*command)()) {
    QSignalSpy ended(cmd_.get(), &hb::InstallCommands::finished);
    (cmd_.get()->*command)();
    if (ended.isEmpty()) QVERIFY(ended.wait(20000));
  }
  // With HB_SCREENSHOT_DIR set, the preview as the user sees it.
  static void Picture(QWidget& dialog, const char* name) {
    const QString dir = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    dialog.show();
    dialog.grab().save(dir + u'/' + QLatin1String(name));
  }
  QStringList Kinds() const { return ctx_->Kinds(); }

 private Q_SLOTS:
  void init() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toUtf8());
    QDir().mkpath(dir_.path() + QStringLiteral("/data"));
    root_ = fixture::WriteFleet(dir_.path());
    ctx_ = std::make_unique<hbtest::FakeMainWindow>(dir_.path() + QStringLiteral("/hb.ini"));
    Build();
    cmd_ = std::make_unique<hb::InstallCommands>(
        ctx_->catalogue, &ctx_->window, ctx_->dialogs, *ctx_,
        [this](hb::TItemRef& ref, QString& caption) { return ctx_->SelectedItem(ref, caption); },
        std::make_shared<hb::undo::UndoStore>(dir_.path() + QStringLiteral("/undo")));
    connect(cmd_.get(), &hb::InstallCommands::rebuildRequested, this, [this] {
      ctx_->InitializeApplication();
      Build();
    });
  }
  void cleanup() {
    cmd_.reset();
    ctx_.reset();
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
  }

  void installTextureShowsThePreviewThenUndoes() {
    Select(QStringLiteral("Cessna"));
    cmd_->UpdateActions(true);
    QVERIFY(cmd_->installTexture->isEnabled());
    QVERIFY(!cmd_->undo->isEnabled());
    const std::string before = ReadFile(Cessna());
    const std::string zip = Path(QStringLiteral("blue.zip"));
    fixture::WriteArchive(zip, "zip",
                          {{"texture.T0/thumbnail.jpg", "JPEG"},
                           {"readme.txt", "[fltsim.x]\r\ntitle=Cessna Red\r\ntexture=T0\r\n"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    QString shown, number, folder;
    bool titleTaken = false;
    cmd_->runTextureDialog = [&](hb::InstallTextureDialog& dlg) {
      shown = dlg.sectionText->toPlainText();
      number = dlg.numberLabel->text();
      folder = dlg.folderLabel->text();
      titleTaken = dlg.titleNote->isVisibleTo(&dlg);
      Picture(dlg, "install-texture.png");
      // The title is in the catalogue already: the user edits it, the preview follows.
      dlg.titleEdit->setText(QStringLiteral("Cessna Blue"));
      Q_EMIT dlg.titleEdit->textEdited(dlg.titleEdit->text());
      shown = dlg.sectionText->toPlainText();
      return int(QDialog::Accepted);
    };
    RunToEnd(&hb::InstallCommands::InstallTexture);
    QVERIFY(titleTaken);
    QVERIFY2(number.startsWith(QStringLiteral("[fltsim.1]")), qPrintable(number));
    QVERIFY2(folder.contains(QStringLiteral("texture.T0_2")), qPrintable(folder));
    QCOMPARE(shown, QStringLiteral("[fltsim.1]\ntitle=Cessna Blue\ntexture=T0_2"));
    QCOMPARE(Kinds(), (QStringList{"OpenFile", "ShowDone"}));
    QCOMPARE(ReadFile(Cessna()), before + "[fltsim.1]\r\ntitle=Cessna Blue\r\ntexture=T0_2\r\n");
    QCOMPARE(ctx_->initializeCount, 1);
    QCOMPARE(ctx_->headlines.size(), 2);
    QVERIFY(!ctx_->progressShown);
    QCOMPARE(ctx_->catalogue.Database.Child(ctx_->selected.SectionIndex)->ChildCount(), 2);

    // Undo Install from the menu: asked, then the file as it was.
    cmd_->UpdateActions(true);
    QVERIFY(cmd_->undo->isEnabled());
    QCOMPARE(cmd_->undo->text(), QStringLiteral("&Undo Install"));
    ctx_->dialogs.yesNo = {true};
    cmd_->undo->trigger();
    QCOMPARE(ReadFile(Cessna()), before);
    QVERIFY(!QFileInfo::exists(root_ + QStringLiteral("/A02/texture.T0_2")));
    QCOMPARE(ctx_->initializeCount, 2);
    QVERIFY(!cmd_->undo->isEnabled());
  }

  void severalVariationsInADownloadTheUserPicks() {
    Select(QStringLiteral("Cessna"));
    const std::string zip = Path(QStringLiteral("two.zip"));
    fixture::WriteArchive(zip, "7z",
                          {{"pack/texture.One/thumbnail.jpg", "1"},
                           {"pack/texture.Two/thumbnail.jpg", "2"},
                           {"pack/aircraft.cfg",
                            "[fltsim.0]\r\ntitle=One\r\ntexture=One\r\n"
                            "[fltsim.1]\r\ntitle=Two\r\ntexture=Two\r\n"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    ctx_->dialogs.choices = {1};
    QString shown;
    cmd_->runTextureDialog = [&](hb::InstallTextureDialog& dlg) {
      shown = dlg.sectionText->toPlainText();
      return int(QDialog::Accepted);
    };
    RunToEnd(&hb::InstallCommands::InstallTexture);
    QCOMPARE(ctx_->dialogs.choiceLists.size(), std::size_t(1));
    QCOMPARE(ctx_->dialogs.choiceLists[0], (QStringList{"texture.One: One (pack/aircraft.cfg)",
                                                        "texture.Two: Two (pack/aircraft.cfg)"}));
    QCOMPARE(shown, QStringLiteral("[fltsim.1]\ntitle=Two\ntexture=Two"));
    QCOMPARE(
        ReadFile(QString(root_ + QStringLiteral("/A02/texture.Two/thumbnail.jpg")).toStdString()),
        std::string("2"));
  }

  void removeTextureAsksAndTheMessageUndoes() {
    Select(QStringLiteral("BOEING"));  // three variations: Zulu, alpha, Bravo
    const std::string cfg = QString(root_ + QStringLiteral("/A01/aircraft.cfg")).toStdString();
    const std::string before = ReadFile(cfg);
    // Answered No: nothing happens.
    cmd_->RemoveTexture();
    QCOMPARE(ReadFile(cfg), before);
    QCOMPARE(ctx_->initializeCount, 0);
    const QString question = ctx_->dialogs.calls.back().text;
    QVERIFY2(question.contains(QStringLiteral("[fltsim.0]")) &&
                 question.contains(QStringLiteral("texture.T0")) &&
                 question.contains(QStringLiteral("2 later sections are renumbered")),
             qPrintable(question));
    // Answered Yes: removed and renumbered; the message's Undo puts it back.
    ctx_->dialogs.yesNo = {true};
    ctx_->dialogs.undoNow = {true};
    cmd_->RemoveTexture();
    QCOMPARE(ctx_->dialogs.calls.back().kind, QStringLiteral("ShowDone"));
    QCOMPARE(ReadFile(cfg), before);
    QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A01/texture.T0/thumbnail.jpg")));
    QCOMPARE(ctx_->initializeCount, 1);
    // Again, kept this time.
    ctx_->dialogs.yesNo = {true};
    cmd_->RemoveTexture();
    QVERIFY(ReadFile(cfg).find("Zulu") == std::string::npos);
    QCOMPARE(cmd_->undo->text(), QStringLiteral("&Undo Remove"));
  }

  void removeAircraftAndInstallItBackElsewhere() {
    Select(QStringLiteral("Zeppelin"));
    ctx_->dialogs.yesNo = {true};
    cmd_->RemoveAircraft();
    QVERIFY(!QFileInfo::exists(root_ + QStringLiteral("/A07")));
    QVERIFY(ctx_->dialogs.calls.front().text.contains(QStringLiteral("A07")));

    const std::string zip = Path(QStringLiteral("plane.zip"));
    fixture::WriteArchive(
        zip, "zip",
        {{"A02/aircraft.cfg", "[fltsim.0]\r\ntitle=Other 172\r\n"}, {"A02/model/m.mdl", "MDL"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    QString note;
    cmd_->runAircraftDialog = [&](hb::InstallAircraftDialog& dlg) {
      note = dlg.noteLabel->text();
      Picture(dlg, "install-aircraft.png");
      dlg.aircraftTable->item(0, 0)->setText(QStringLiteral("Other172"));
      return int(QDialog::Accepted);
    };
    RunToEnd(&hb::InstallCommands::InstallAircraft);
    QVERIFY2(note.contains(QStringLiteral("A02_2")), qPrintable(note));
    QCOMPARE(ReadFile(QString(root_ + QStringLiteral("/Other172/model/m.mdl")).toStdString()),
             std::string("MDL"));
    QCOMPARE(ctx_->initializeCount, 2);
  }

  void refusalsSayWhyAndWriteNothing() {
    Select(QStringLiteral("Cessna"));
    const std::string before = ReadFile(Cessna());
    const std::string zip = Path(QStringLiteral("evil.zip"));
    fixture::WriteArchive(zip, "zip", {{"texture.X/../../../../evil.txt", "x"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    RunToEnd(&hb::InstallCommands::InstallTexture);
    QCOMPARE(ctx_->dialogs.calls.back().kind, QStringLiteral("ShowMessage"));
    QVERIFY(ctx_->dialogs.calls.back().text.contains(QStringLiteral("unsafe name")));
    QCOMPARE(ReadFile(Cessna()), before);
    QCOMPARE(ctx_->initializeCount, 0);
    // A cancelled preview writes nothing either.
    const std::string good = Path(QStringLiteral("good.zip"));
    fixture::WriteArchive(
        good, "zip",
        {{"texture.New/thumbnail.jpg", "J"}, {"x.cfg", "[fltsim.0]\ntitle=N\ntexture=New\n"}});
    ctx_->dialogs.files = {QString::fromStdString(good)};
    cmd_->runTextureDialog = [](hb::InstallTextureDialog&) { return int(QDialog::Rejected); };
    RunToEnd(&hb::InstallCommands::InstallTexture);
    QCOMPARE(ReadFile(Cessna()), before);
    QVERIFY(!QFileInfo::exists(root_ + QStringLiteral("/A02/texture.New")));
  }
};

QTEST_MAIN(InstallCommandsTest)
#include "InstallCommandsTest.moc"
