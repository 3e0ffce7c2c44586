// The four commands and Undo as the window runs them: the previews, the questions, the message
// with its undo button, the rebuild afterwards; refusals shown with nothing written.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "ArchiveWriter.h"
#include "InstallFixture.h"
#include "catalogue/Catalogue.h"
#include "files/files.h"
#include "hbtest/FakeMainContext.h"
#include "hbtest/FleetFixture.h"
#include "install/InstallCommands.h"
#include "install/UpdateChoice.h"
#include "undo/UndoStore.h"

using fixture::Member;
using fixture::ReadFile;

// Runs the real commands against a fake main window. A test puts the user's answers into
// ctx_->dialogs and the dialog hooks, runs a command, then checks the recorded dialog calls, the
// headlines and the files on disk. init() builds a new fleet for every test and cleanup() clears
// it away, so no test depends on another.
class InstallCommandsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString root_;  // <dir>/SimObjects
  // cmd_ works with the context and the catalogue taken from ctx_, so it is declared after it and
  // destroyed before it.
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
    // The tree holds the aircraft at the top and their variations below; k and the variation's
    // position make up the selection. Positions change with the catalogue, so select again after a
    // Build() that follows a change to the fleet. QFAIL leaves only this helper, not the test that
    // called it.
    const hb::NodeTree& db = ctx_->catalogue.Database;
    for (int k = 0; k < db.ChildCount(); ++k)
      if (QString::fromStdU16String(db.Child(k)->AttributeValue(u"airtype")) == type) {
        ctx_->hasSelection = true;
        ctx_->selected = hb::NewItemRef(k, 0, 0);
        return;
      }
    QFAIL("no such aircraft");
  }
  // Selects the variation of [fltsim.<number>] of the aircraft of that type.
  void SelectSection(const QString& type, int number) {
    const hb::NodeTree& db = ctx_->catalogue.Database;
    for (int k = 0; k < db.ChildCount(); ++k) {
      const auto* aircraft = db.Child(k);
      if (QString::fromStdU16String(aircraft->AttributeValue(u"airtype")) != type) continue;
      // The section number is compared with the variation's FileGroupIndex, while the selection
      // takes its position v in the tree. The two aren't assumed to be equal.
      for (int v = 0; v < aircraft->ChildCount(); ++v)
        if (QString::fromStdU16String(aircraft->Child(v)->AttributeValue(u"FileGroupIndex")) ==
            QString::number(number)) {
          ctx_->hasSelection = true;
          ctx_->selected = hb::NewItemRef(k, v, 0);
          return;
        }
    }
    QFAIL("no such variation");
  }
  // The last message shown, as "kind: text".
  QString LastCall() const {
    // Empty when no dialog was called, so a check on the start of the text fails cleanly instead
    // of reading past an empty list.
    return ctx_->dialogs.calls.empty() ? QString()
                                       : ctx_->dialogs.calls.back().kind + QStringLiteral(": ") +
                                             ctx_->dialogs.calls.back().text;
  }
  // Runs a command to its end (its work runs on a worker).
  void RunToEnd(void (hb::InstallCommands::*command)()) {
    // The spy is set up before the command starts: a command that ends within its own call has
    // already emitted finished() by then, and waiting for it afterwards would take the full 20
    // seconds and fail. Tests that answer No call the command directly instead.
    QSignalSpy ended(cmd_.get(), &hb::InstallCommands::finished);
    (cmd_.get()->*command)();
    if (ended.isEmpty()) QVERIFY(ended.wait(20000));
  }
  // With HB_SCREENSHOT_DIR set, the preview as the user sees it.
  static void Picture(QWidget& dialog, const char* name) {
    // Without the variable the dialog is never shown, which is why the tests ask isVisibleTo(&dlg)
    // for its widgets: isVisible() would be false for all of them.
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
    // Folders that are removed go to the trash below XDG_DATA_HOME, so this keeps them out of the
    // real trash of whoever runs the tests. It is set for every test, because one of them points
    // it elsewhere.
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toUtf8());
    QDir().mkpath(dir_.path() + QStringLiteral("/data"));
    root_ = fixture::WriteFleet(dir_.path());
    ctx_ = std::make_unique<hbtest::FakeMainWindow>(dir_.path() + QStringLiteral("/hb.ini"));
    // The catalogue is filled before the commands are created, so they find the fleet in it from
    // the start.
    Build();
    cmd_ = std::make_unique<hb::InstallCommands>(
        ctx_->Context(), ctx_->catalogue,
        std::make_shared<hb::undo::UndoStore>(dir_.path() + QStringLiteral("/undo")));
    // Stands in for the window's own rebuild. The tests read initializeCount as the number of
    // rebuilds a command asked for, and the Build() here lets them look at the new catalogue right
    // after the command.
    connect(cmd_.get(), &hb::InstallCommands::rebuildRequested, this, [this] {
      ctx_->InitializeApplication();
      Build();
    });
  }
  void cleanup() {
    // The commands go before the window they work on, and both before the files they may still
    // hold open.
    cmd_.reset();
    ctx_.reset();
    QDir(dir_.path()).removeRecursively();
    // removeRecursively() takes the temporary folder itself away too. dir_ is one object for all
    // tests, so the folder is made again for the next init().
    QDir().mkpath(dir_.path());
  }

  void installTextureShowsThePreviewThenUndoes() {
    Select(QStringLiteral("Cessna"));
    // The enabled state and the text of the actions are brought up to date by this call, so it
    // comes before each first look at them.
    cmd_->UpdateActions(true);
    QVERIFY(cmd_->installTexture->isEnabled());
    QVERIFY(!cmd_->undo->isEnabled());
    const std::string before = ReadFile(Cessna());
    const std::string zip = Path(QStringLiteral("blue.zip"));
    fixture::WriteArchive(zip, "zip",
                          {{"texture.T0/thumbnail.jpg", "JPEG"},
                           {"readme.txt", "[fltsim.x]\r\ntitle=Cessna Red\r\ntexture=T0\r\n"}});
    // The answer to the file question the command asks first.
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    QString shown, number, folder;
    bool titleTaken = false;
    // The hook runs in place of the modal dialog. It gets the finished dialog, acts on its widgets
    // as the user would, and returns the result that exec() would have given.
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
    // The Cessna has only [fltsim.0], so the new section is 1. Its folder texture.T0 exists, so
    // the new one becomes texture.T0_2, and the texture= line has to follow that name.
    QVERIFY2(number.startsWith(QStringLiteral("[fltsim.1]")), qPrintable(number));
    QVERIFY2(folder.contains(QStringLiteral("texture.T0_2")), qPrintable(folder));
    QCOMPARE(shown, QStringLiteral("[fltsim.1]\ntitle=Cessna Blue\ntexture=T0_2"));
    QCOMPARE(Kinds(), (QStringList{"OpenFile", "ShowDone"}));
    // The preview shows plain line feeds, while the file gets CR LF like the sections it already
    // has. The old bytes stay in front unchanged.
    QCOMPARE(ReadFile(Cessna()), before + "[fltsim.1]\r\ntitle=Cessna Blue\r\ntexture=T0_2\r\n");
    QCOMPARE(ctx_->initializeCount, 1);
    QCOMPARE(ctx_->headlines.size(), 2);
    QVERIFY(!ctx_->progressShown);
    // Read from the rebuilt catalogue, and through the selection, which therefore still has to
    // point to the Cessna after the rebuild.
    QCOMPARE(ctx_->catalogue.Database.Child(ctx_->selected.SectionIndex)->ChildCount(), 2);

    // Undo Install from the menu: asked, then the file as it was.
    cmd_->UpdateActions(true);
    QVERIFY(cmd_->undo->isEnabled());
    QCOMPARE(cmd_->undo->text(), QStringLiteral("&Undo Install"));
    // The answer to one question. Undo asks before it acts, so each run needs its own.
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::InstallCommands::Undo);
    QCOMPARE(ReadFile(Cessna()), before);
    QVERIFY(!QFileInfo::exists(root_ + QStringLiteral("/A02/texture.T0_2")));
    QCOMPARE(ctx_->initializeCount, 2);
    QVERIFY(!cmd_->undo->isEnabled());
  }

  void severalVariationsInADownloadTheUserPicks() {
    Select(QStringLiteral("Cessna"));
    const std::string zip = Path(QStringLiteral("two.zip"));
    // The content is 7z though the file is called two.zip, so opening it must not rest on the
    // extension.
    fixture::WriteArchive(zip, "7z",
                          {{"pack/texture.One/thumbnail.jpg", "1"},
                           {"pack/texture.Two/thumbnail.jpg", "2"},
                           {"pack/aircraft.cfg",
                            "[fltsim.0]\r\ntitle=One\r\ntexture=One\r\n"
                            "[fltsim.1]\r\ntitle=Two\r\ntexture=Two\r\n"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    // Counted from 0, so this picks the second offer, texture.Two.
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
    // Zulu is section 0 of three, so removing it moves the two after it down by one, and the
    // question has to say so beforehand.
    QVERIFY2(question.contains(QStringLiteral("[fltsim.0]")) &&
                 question.contains(QStringLiteral("texture.T0")) &&
                 question.contains(QStringLiteral("2 later sections are renumbered")),
             qPrintable(question));
    // Answered Yes: removed and renumbered; the message's Undo puts it back.
    ctx_->dialogs.yesNo = {true};
    // Presses the undo button in the closing message. Removal and undo then end as one command,
    // with the file as before and a single rebuild for both instead of two.
    ctx_->dialogs.undoNow = {true};
    RunToEnd(&hb::InstallCommands::RemoveTexture);
    QCOMPARE(ctx_->dialogs.calls.back().kind, QStringLiteral("ShowDone"));
    QVERIFY2(ctx_->headlines.contains(QStringLiteral("Removing [fltsim.0]. Please wait...")),
             qPrintable(ctx_->headlines.join(u'|')));
    QCOMPARE(ReadFile(cfg), before);
    QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A01/texture.T0/thumbnail.jpg")));
    QCOMPARE(ctx_->initializeCount, 1);
    // Again, kept this time.
    ctx_->dialogs.yesNo = {true};
    // The same selection still holds, because the undo brought the section back to its old place.
    RunToEnd(&hb::InstallCommands::RemoveTexture);
    QVERIFY(ReadFile(cfg).find("Zulu") == std::string::npos);
    QCOMPARE(cmd_->undo->text(), QStringLiteral("&Undo Remove"));
  }

  void removeAircraftAndInstallItBackElsewhere() {
    Select(QStringLiteral("Zeppelin"));
    // The fleet's own A07 goes first, for one rebuild; the install below brings the second.
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::InstallCommands::RemoveAircraft);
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
      // The archive's folder is A02, which the fleet already has, so the dialog proposes A02_2.
      // The user types another name into the table, and the files must end up under that one.
      dlg.aircraftTable->item(0, 0)->setText(QStringLiteral("Other172"));
      return int(QDialog::Accepted);
    };
    RunToEnd(&hb::InstallCommands::InstallAircraft);
    QVERIFY2(note.contains(QStringLiteral("A02_2")), qPrintable(note));
    QCOMPARE(ReadFile(QString(root_ + QStringLiteral("/Other172/model/m.mdl")).toStdString()),
             std::string("MDL"));
    QCOMPARE(ctx_->initializeCount, 2);
  }

  // A new account has no ~/.local/share: the trash is made there, not in the working folder,
  // and the removal's undo works from any working folder.
  void removalMakesTheTrashWhereItIsMissing() {
    // Neither this folder nor its parent exists yet, and the path has a space in it, so the trash
    // has to create the whole chain and record the path correctly.
    const QString data = dir_.path() + QStringLiteral("/new account/.local/share");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    const QString work = dir_.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    // The working folder belongs to the whole process. It is put back after the undo, since
    // cleanup() deletes the folders used here.
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(work);
    Select(QStringLiteral("Zeppelin"));
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::InstallCommands::RemoveAircraft);
    QVERIFY2(LastCall().startsWith(QStringLiteral("ShowDone")) &&
                 LastCall().contains(QStringLiteral("is in the trash")),
             qPrintable(LastCall()));
    // The layout desktop trashes share: the content in files, and a record with the same name plus
    // .trashinfo in info.
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/Trash/files/A07/aircraft.cfg")));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/Trash/info/A07.trashinfo")));
    // Hidden entries count as well. A trash made relative to the working folder would show up
    // here.
    QVERIFY(QDir(work).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    QDir().mkpath(dir_.path() + QStringLiteral("/elsewhere"));
    // Any relative path kept with the undo step would now lead to the wrong place.
    QDir::setCurrent(dir_.path() + QStringLiteral("/elsewhere"));
    cmd_->UpdateActions(true);
    QCOMPARE(cmd_->undo->text(), QStringLiteral("&Undo Remove"));
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::InstallCommands::Undo);
    QDir::setCurrent(oldCwd);
    QVERIFY2(LastCall().contains(QStringLiteral("Undone")), qPrintable(LastCall()));
    QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A07/aircraft.cfg")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Trash/files/A07")));
  }

  // A trash that cannot take the folder (a Trash/info that is a file, a full disk, a data
  // folder that cannot be made): the removal ends at once behind the progress window, says
  // why, and nothing is removed or kept to undo.
  void aTrashThatCannotTakeItRefusesTheRemoval() {
    // make() spoils the data folder in one way, command is the removal to try, and says is the
    // part of the message that names the cause.
    struct Case {
      const char* what;
      void (hb::InstallCommands::*command)();
      std::function<void(const QString& data)> make;
      const char* says;
    };
    const std::vector<Case> cases{
        {"Trash/info is a file", &hb::InstallCommands::RemoveTexture,
         [](const QString& data) {
           QDir().mkpath(data + QStringLiteral("/Trash"));
           QFile f(data + QStringLiteral("/Trash/info"));
           QVERIFY(f.open(QIODevice::WriteOnly));
         },
         "info is no folder"},
        {"the disk is full", &hb::InstallCommands::RemoveAircraft,
         [](const QString&) {
           // Only the trash's record can't be written; every other write goes through. The removal
           // has to stop there although moving the folder itself might have worked.
           hb::files::SetWriteFaultForTesting(
               [](const std::string& p) { return !p.ends_with(".trashinfo"); });
         },
         "the trash cannot record it"},
        {"the data folder is a file", &hb::InstallCommands::RemoveAircraft,
         [](const QString& data) {
           // The folder has to go first, since a file of the same name can't be created while it
           // is there.
           QDir(data).removeRecursively();
           QFile f(data);
           QVERIFY(f.open(QIODevice::WriteOnly));
         },
         "is no folder"},
    };
    const std::string cfg = QString(root_ + QStringLiteral("/A01/aircraft.cfg")).toStdString();
    const std::string before = ReadFile(cfg);
    const QString data = dir_.path() + QStringLiteral("/data");
    for (const Case& c : cases) {
      c.make(data);
      Select(QStringLiteral("BOEING"));
      ctx_->dialogs.yesNo = {true};
      ctx_->headlines.clear();
      RunToEnd(c.command);
      // Cleared after each case, before the checks, because a failed check leaves the function and
      // the fault would carry over into the next test.
      hb::files::SetWriteFaultForTesting({});
      QVERIFY2(LastCall().startsWith(QStringLiteral("ShowMessage")) &&
                   LastCall().contains(QLatin1String(c.says)) &&
                   LastCall().contains(QStringLiteral("Nothing was removed.")),
               qPrintable(QString::fromLatin1(c.what) + u' ' + LastCall()));
      // Exactly one headline: the removal was announced, and no rebuild followed.
      QVERIFY2(
          ctx_->headlines.size() == 1 && ctx_->headlines[0].startsWith(QStringLiteral("Removing")),
          c.what);
      QVERIFY(!ctx_->progressShown);
      QCOMPARE(ReadFile(cfg), before);
      QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A01/texture.T0/thumbnail.jpg")));
      QCOMPARE(ctx_->initializeCount, 0);
      cmd_->UpdateActions(true);
      QVERIFY(!cmd_->undo->isEnabled());
      // The last case leaves a file under this name and the others a folder, so both are removed
      // before an empty data folder is made for the next case.
      QFile::remove(data);
      QDir(data).removeRecursively();
      QDir().mkpath(data);
    }
  }

  // A texture= value that climbs out of the aircraft folder names no folder of it: the section
  // goes, no folder does (the aircraft beside it, the aircraft itself, texture.x all stay).
  void removeTextureKeepsToTheAircraftsOwnFolders() {
    const std::string cfg = Cessna();
    const std::string original = ReadFile(cfg);
    // Needed for the values to lead anywhere: texture.x/../../A07 resolves only if texture.x
    // exists. It then goes up to A02, up to the fleet folder and down into the neighbouring A07,
    // while texture.x/.. is A02 itself. The backslash forms mean the same to the simulator's
    // platform.
    QDir().mkpath(root_ + QStringLiteral("/A02/texture.x"));
    for (const char* value : {"x/../../A07", "x\\..\\..\\A07", "x/..", "x\\.."}) {
      // Written from the original text each time, so every value is tried with a single extra
      // section, number 1.
      fixture::WriteFile(cfg,
                         original + "[fltsim.1]\r\ntitle=Hostile\r\ntexture=" + value + "\r\n");
      // The section was added behind the catalogue's back, so SelectSection() would not find it
      // without this.
      Build();
      SelectSection(QStringLiteral("Cessna"), 1);
      ctx_->dialogs.yesNo = {true};
      RunToEnd(&hb::InstallCommands::RemoveTexture);
      // The last call is the closing message by now, so the question is picked out by its kind.
      const QString question = ctx_->Calls(QStringLiteral("AskYesNo")).back().text;
      QVERIFY2(question.contains(QStringLiteral("no folder goes to the trash")),
               qPrintable(question));
      QVERIFY2(LastCall().contains(QStringLiteral("No folder went to the trash")),
               qPrintable(LastCall()));
      QVERIFY(ReadFile(cfg).find("Hostile") == std::string::npos);
      QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A07/aircraft.cfg")));
      QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A02/texture.x")));
      QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A02/texture.T0/thumbnail.jpg")));
      // Nothing at all went to the trash, which also covers folders not named in the checks above.
      QVERIFY(QDir(dir_.path() + QStringLiteral("/data/Trash/files")).isEmpty());
    }
  }

  // Undo Remove on a full disk changes nothing, says so, and can be tried again.
  void undoRemoveOnAFullDiskChangesNothing() {
    Select(QStringLiteral("BOEING"));
    const std::string cfg = QString(root_ + QStringLiteral("/A01/aircraft.cfg")).toStdString();
    const std::string before = ReadFile(cfg);
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::InstallCommands::RemoveTexture);
    const std::string removed = ReadFile(cfg);
    QVERIFY(removed != before);
    // Only the aircraft.cfg refuses to be written. Bringing the folder back from the trash could
    // succeed on its own, so the test shows that it isn't left behind without its section.
    hb::files::SetWriteFaultForTesting([&](const std::string& p) { return p != cfg; });
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::InstallCommands::Undo);
    hb::files::SetWriteFaultForTesting({});
    QVERIFY2(LastCall().startsWith(QStringLiteral("ShowMessage")) &&
                 LastCall().contains(QStringLiteral("Nothing was changed.")),
             qPrintable(LastCall()));
    QCOMPARE(ReadFile(cfg), removed);
    QVERIFY(!QFileInfo::exists(root_ + QStringLiteral("/A01/texture.T0")));
    // The failed attempt must not use up the step, or the folder in the trash would be out of
    // reach.
    QVERIFY(cmd_->undo->isEnabled());
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::InstallCommands::Undo);
    QCOMPARE(ReadFile(cfg), before);
    QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A01/texture.T0/thumbnail.jpg")));
  }

  void aRepaintForAnotherAircraftIsSaidAndRetargeted() {
    // The Cessna's variation says sim=c172, the 747's sim=B747; the download is for the 747.
    const std::string boeing = QString(root_ + QStringLiteral("/A03/aircraft.cfg")).toStdString();
    // Appended to the end of the file, where the last section is, so the key becomes part of that
    // variation.
    hbtest::WriteFile(Cessna(), ReadFile(Cessna()) + "sim=c172\r\n");
    hbtest::WriteFile(boeing, ReadFile(boeing) + "sim=B747\r\n");
    Build();
    Select(QStringLiteral("Cessna"));
    // Read after the sim= lines were added, so only the install can make a difference.
    const std::string cessnaBefore = ReadFile(Cessna()), boeingBefore = ReadFile(boeing);
    const std::string zip = Path(QStringLiteral("klm.zip"));
    fixture::WriteArchive(zip, "zip",
                          {{"texture.KLM2/thumbnail.jpg", "K"},
                           {"readme.txt", "[fltsim.x]\r\ntitle=KLM Two\r\nsim=b747 \r\ntexture=KLM2\r\n"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    QString warning, targetAfter;
    QStringList choices;
    bool warnedAfter = true;
    cmd_->runTextureDialog = [&](hb::InstallTextureDialog& dlg) {
      warning = dlg.fitLabel->isVisibleTo(&dlg) ? dlg.fitLabel->text() : QString();
      for (int i = 0; i < dlg.aircraftCombo->count(); ++i) choices << dlg.aircraftCombo->itemText(i);
      Picture(dlg, "install-texture-other-aircraft.png");
      dlg.aircraftCombo->setCurrentIndex(1);
      // setCurrentIndex() changes the box without emitting activated(), which Qt sends for a
      // choice by the user, so the test emits it. Only then are the target and the warning worked
      // out again.
      Q_EMIT dlg.aircraftCombo->activated(1);
      targetAfter = dlg.targetLabel->text();
      warnedAfter = dlg.fitLabel->isVisibleTo(&dlg);
      return int(QDialog::Accepted);
    };
    RunToEnd(&hb::InstallCommands::InstallTexture);
    QVERIFY2(warning.startsWith(QStringLiteral("The download's sim= is \"b747\", the variations "
                                               "of this aircraft use \"c172\".")),
             qPrintable(warning));
    QVERIFY(warning.contains(QStringLiteral("can be chosen below")));
    QCOMPARE(choices.size(), 2);
    QVERIFY2(choices[1].contains(QStringLiteral("A03")) &&
                 choices[1].contains(QStringLiteral("\"boeing KLM\" (1 variation uses")),
             qPrintable(choices.join(u'|')));
    // The label shows the path in the platform's own style, so the separators are turned back
    // before comparing.
    QVERIFY(QDir::fromNativeSeparators(targetAfter).endsWith(QStringLiteral("A03/aircraft.cfg")));
    QVERIFY(!warnedAfter);
    QCOMPARE(ReadFile(Cessna()), cessnaBefore);
    QCOMPARE(ReadFile(boeing), boeingBefore + "[fltsim.1]\r\ntitle=KLM Two\r\nsim=b747 \r\ntexture=KLM2\r\n");
    QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/A03/texture.KLM2/thumbnail.jpg")));
    QVERIFY(ctx_->headlines.contains(QStringLiteral("Looking for the aircraft it is made for. Please wait...")));
  }

  void aRetargetShowsWhatIsInstalledThereAndCanUpdateIt() {
    // The 747 has the download's folder already; the Cessna, selected, has not.
    const std::string boeing = QString(root_ + QStringLiteral("/A03/aircraft.cfg")).toStdString();
    hbtest::WriteFile(Cessna(), ReadFile(Cessna()) + "sim=c172\r\n");
    hbtest::WriteFile(boeing, ReadFile(boeing) +
                                  "sim=B747\r\n\r\n[fltsim.1]\r\ntitle=KLM One\r\nsim=B747\r\n"
                                  "texture=KLM2\r\natc_id=PH-BUA\r\n");
    // A file the download doesn't have. It has to survive the update.
    hbtest::WriteFile(QString(root_ + QStringLiteral("/A03/texture.KLM2/mine.txt")).toStdString(), "m");
    Build();
    Select(QStringLiteral("Cessna"));
    const std::string cessnaBefore = ReadFile(Cessna()), boeingBefore = ReadFile(boeing);
    const std::string zip = Path(QStringLiteral("klm.zip"));
    fixture::WriteArchive(zip, "zip",
                          {{"texture.KLM2/thumbnail.jpg", "K"},
                           {"readme.txt", "[fltsim.x]\r\ntitle=KLM Two\r\nsim=B747\r\ntexture=KLM2\r\n"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    bool choiceBefore = true, copyChosen = false, warnedAfter = true;
    QString number;
    cmd_->runTextureDialog = [&](hb::InstallTextureDialog& dlg) {
      choiceBefore = dlg.updateChoice->isVisibleTo(&dlg);
      // Only the signal is sent and the box itself is left as it is, so the dialog has to go by
      // the index the signal carries.
      Q_EMIT dlg.aircraftCombo->activated(1);
      // The choice appears only once the target has the folder, and it starts on the copy:
      // replacing installed files has to be asked for.
      copyChosen = dlg.updateChoice->isVisibleTo(&dlg) && dlg.updateChoice->copyRadio->isChecked();
      warnedAfter = dlg.fitLabel->isVisibleTo(&dlg);
      dlg.updateChoice->updateRadio->click();
      number = dlg.numberLabel->text();
      return int(QDialog::Accepted);
    };
    RunToEnd(&hb::InstallCommands::InstallTexture);
    QVERIFY(!choiceBefore);
    QVERIFY(copyChosen);
    QVERIFY(!warnedAfter);
    QVERIFY2(number.startsWith(QStringLiteral("[fltsim.1], the installed one")), qPrintable(number));
    std::string updated = boeingBefore;
    // The expected file differs in the 13 characters of the title alone. sim and texture are equal
    // already, and atc_id, which the download lacks, stays.
    updated.replace(updated.find("title=KLM One"), 13, "title=KLM Two");
    QCOMPARE(ReadFile(boeing), updated);
    QCOMPARE(ReadFile(Cessna()), cessnaBefore);
    const QString folder = root_ + QStringLiteral("/A03/texture.KLM2/");
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("thumbnail.jpg")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("mine.txt")));
  }

  void removeTextureNamesTheVariationsThatFallBackToIt() {
    Select(QStringLiteral("BOEING"));  // [fltsim.0] Zulu in texture.T0
    const QString a01 = root_ + QStringLiteral("/A01/");
    // The first fallback, taken from texture.T1, leads to the folder about to be removed. The
    // second climbs out of the aircraft and must not count.
    hbtest::WriteFile(QString(a01 + QStringLiteral("texture.T1/texture.cfg")).toStdString(),
                      "[fltsim]\r\nfallback.1=..\\texture.T0\r\nfallback.2=..\\..\\..\\Texture\r\n");
    const std::string cfg = QString(a01 + QStringLiteral("aircraft.cfg")).toStdString();
    const std::string before = ReadFile(cfg);
    cmd_->RemoveTexture();  // answered No
    const QString question = ctx_->dialogs.calls.back().text;
    // The name is followed by a full stop, so alpha is the only variation listed; Bravo, which has
    // no such fallback, must not be.
    QVERIFY2(question.contains(QStringLiteral("Other variations take textures from that folder")) &&
                 question.contains(QStringLiteral(": \"BOEING alpha\" ([fltsim.1]).")),
             qPrintable(question));
    QCOMPARE(ReadFile(cfg), before);
    QVERIFY(QFileInfo::exists(a01 + QStringLiteral("texture.T0/thumbnail.jpg")));
  }

  void aDownloadWithoutASectionTakesACopyOfTheSelectedOne() {
    Select(QStringLiteral("Cessna"));
    const std::string before = ReadFile(Cessna());
    const std::string zip = Path(QStringLiteral("ghana.zip"));
    // The readme names the folder but has no [fltsim] section, so there is nothing in the download
    // to install a variation from.
    fixture::WriteArchive(zip, "zip",
                          {{"Ghana/texture.Ghana 1979/thumbnail.jpg", "G"},
                           {"Ghana/readme.txt", "Copy texture.Ghana 1979 into the aircraft.\r\n"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    QString note, title, shown;
    cmd_->runTextureDialog = [&](hb::InstallTextureDialog& dlg) {
      note = dlg.copyLabel->isVisibleTo(&dlg) ? dlg.copyLabel->text() : QString();
      title = dlg.titleEdit->text();
      dlg.titleEdit->setText(QStringLiteral("Cessna Ghana"));
      Q_EMIT dlg.titleEdit->textEdited(dlg.titleEdit->text());
      shown = dlg.sectionText->toPlainText();
      return int(QDialog::Accepted);
    };
    RunToEnd(&hb::InstallCommands::InstallTexture);
    QVERIFY2(note.contains(QStringLiteral("copy of the selected variation's [fltsim.0]")), qPrintable(note));
    // Proposed from the folder's name without "texture.", since there is no title to read.
    QCOMPARE(title, QStringLiteral("Ghana 1979"));
    // The section as the file has it, every key in its place, with the new title and folder.
    const std::size_t at = before.find("[fltsim.0]");
    QVERIFY(at != std::string::npos);
    std::string copy = before.substr(at);
    copy.replace(copy.find("[fltsim.0]"), 10, "[fltsim.1]");
    copy.replace(copy.find("title=Cessna Red"), 16, "title=Cessna Ghana");
    copy.replace(copy.find("texture=T0"), 10, "texture=Ghana 1979");
    QCOMPARE(ReadFile(Cessna()), before + copy);
    QString copyShown = QString::fromStdString(copy);
    copyShown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The preview ends without a line end, the section in the file has one.
    QCOMPARE(shown + u'\n', copyShown);
  }

  void refusalsSayWhyAndWriteNothing() {
    Select(QStringLiteral("Cessna"));
    const std::string before = ReadFile(Cessna());
    const std::string zip = Path(QStringLiteral("evil.zip"));
    fixture::WriteArchive(zip, "zip", {{"texture.X/../../../../evil.txt", "x"}});
    ctx_->dialogs.files = {QString::fromStdString(zip)};
    // No dialog hook is needed, because the archive is refused while it is opened and the preview
    // is never reached.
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
    // The archive is fine this time and the preview does come up, so what stops the install is the
    // user's answer alone.
    cmd_->runTextureDialog = [](hb::InstallTextureDialog&) { return int(QDialog::Rejected); };
    RunToEnd(&hb::InstallCommands::InstallTexture);
    QCOMPARE(ReadFile(Cessna()), before);
    QVERIFY(!QFileInfo::exists(root_ + QStringLiteral("/A02/texture.New")));
  }
};

// Supplies main() with the application object that widgets need, and runs the private slots as
// tests, with init() and cleanup() around each. The .moc file is included below because the class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(InstallCommandsTest)
#include "InstallCommandsTest.moc"
