// Edit Selected as the window runs it: the files read behind the progress window, the form,
// the preview, the question when some files are refused, the message with its undo button,
// the rebuild, and Undo Edit Selected from the menu.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <sstream>

#include "catalogue/Catalogue.h"
#include "bulkedit/EditSelectedCommand.h"
#include "hbtest/FakeMainContext.h"
#include "hbtest/FleetFixture.h"
#include "undo/UndoStore.h"

namespace {

std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteFile(const QString& path, const std::string& bytes) {
  std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}
// Typing into a field, as the user does (the field then counts as changed).
void Type(QLineEdit* field, const QString& text) {
  QVERIFY(field);
  field->selectAll();
  field->insert(text);  // what typing does (QTest types ASCII only)
}

}  // namespace

class EditSelectedCommandTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString root_;
  std::unique_ptr<hbtest::FakeMainWindow> ctx_;
  std::unique_ptr<hb::EditSelectedCommand> cmd_;
  std::vector<std::pair<int, int>> selected_;

  QString Cfg(const char* folder) const { return root_ + u'/' + QLatin1String(folder) + "/aircraft.cfg"; }
  void Build() { ctx_->Build(QStringList{root_}); }
  // Every variation of the aircraft of these types.
  void Select(const QStringList& types) {
    selected_.clear();
    const hb::NodeTree& db = ctx_->catalogue.Database;
    for (int k = 0; k < db.ChildCount(); ++k)
      if (types.contains(QString::fromStdU16String(db.Child(k)->AttributeValue(u"airtype"))))
        for (int v = 0; v < db.Child(k)->ChildCount(); ++v) selected_.emplace_back(k, v);
  }
  void RunToEnd(void (hb::EditSelectedCommand::*command)()) {
    QSignalSpy ended(cmd_.get(), &hb::EditSelectedCommand::finished);
    (cmd_.get()->*command)();
    if (ended.isEmpty()) QVERIFY(ended.wait(20000));
    // A write ends in a second worker run.
    while (cmd_->Busy()) QVERIFY(ended.wait(20000));
  }
  QStringList Kinds() const { return ctx_->Kinds(); }

 private Q_SLOTS:
  void init() {
    QVERIFY(dir_.isValid());
    root_ = fixture::WriteFleet(dir_.path());
    ctx_ = std::make_unique<hbtest::FakeMainWindow>(dir_.path() + QStringLiteral("/hb.ini"));
    Build();
    cmd_ = std::make_unique<hb::EditSelectedCommand>(
        ctx_->Context([this] { return selected_; }), ctx_->catalogue,
        std::make_shared<hb::undo::UndoStore>(dir_.path() + QStringLiteral("/undo")));
    connect(cmd_.get(), &hb::EditSelectedCommand::rebuildRequested, this, [this] {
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

  void formPreviewWriteThenUndo() {
    cmd_->UpdateActions(true);
    QVERIFY(!cmd_->editSelected->isEnabled());  // nothing selected
    QCOMPARE(cmd_->editSelected->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    Select({QStringLiteral("BOEING"), QStringLiteral("Cessna")});
    QCOMPARE(selected_.size(), 4u);
    cmd_->UpdateActions(true);
    QVERIFY(cmd_->editSelected->isEnabled());
    QVERIFY(!cmd_->undo->isEnabled());
    const std::string boeing = ReadFile(Cfg("A01")), cessna = ReadFile(Cfg("A02"));

    QString summary, shownManufacturer, placeholder, previewText, shownType, lineNow, lineThen;
    int previewFiles = 0, previewLines = 0;
    cmd_->runDialog = [&](hb::EditSelectedDialog& dlg) {
      summary = dlg.summaryLabel->text();
      QLineEdit* manufacturer = dlg.Field(QStringLiteral("ui_manufacturer"));
      placeholder = manufacturer->placeholderText();
      shownManufacturer = manufacturer->text();
      shownType = dlg.Field(QStringLiteral("ui_type"))->text();
      Type(manufacturer, QStringLiteral("  Acme  "));
      dlg.previewButton->click();
      previewText = dlg.previewLabel->text();
      previewFiles = dlg.previewTree->topLevelItemCount();
      for (int i = 0; i < previewFiles; ++i)
        previewLines += dlg.previewTree->topLevelItem(i)->childCount();
      const QTreeWidgetItem* first = dlg.previewTree->topLevelItem(0)->child(0);
      lineNow = first->text(1);
      lineThen = first->text(2);
      dlg.writeButton->click();
      return dlg.result();
    };
    ctx_->dialogs.undoNow = {false};
    RunToEnd(&hb::EditSelectedCommand::EditSelected);
    QVERIFY2(summary.startsWith(QStringLiteral("4 variations in 2 files.")), qPrintable(summary));
    QCOMPARE(placeholder, QStringLiteral("(several values)"));
    QCOMPARE(shownManufacturer, QString());
    QCOMPARE(shownType, QString());  // 737-800 and 172 disagree
    QCOMPARE(lineNow, QStringLiteral("ui_manufacturer=BOEING"));
    QCOMPARE(lineThen, QStringLiteral("ui_manufacturer=Acme"));
    QCOMPARE(previewFiles, 2);
    QCOMPARE(previewLines, 4);
    QVERIFY2(previewText.startsWith(QStringLiteral("4 lines change in 2 files.")),
             qPrintable(previewText));
    QCOMPARE(Kinds(), (QStringList{"ShowDone"}));
    QVERIFY2(ctx_->dialogs.calls.back().text.startsWith(QStringLiteral("4 lines changed in 2 files.")),
             qPrintable(ctx_->dialogs.calls.back().text));
    QCOMPARE(ctx_->initializeCount, 1);
    QCOMPARE(ctx_->headlines.size(), 2);  // the read, the write
    QVERIFY(!ctx_->progressShown);
    std::string expected = boeing;
    for (std::size_t at; (at = expected.find("ui_manufacturer=BOEING")) != std::string::npos;)
      expected.replace(at, 22, "ui_manufacturer=Acme");
    QCOMPARE(ReadFile(Cfg("A01")), expected);
    QVERIFY(ReadFile(Cfg("A02")).find("ui_manufacturer=Acme\r\n") != std::string::npos);

    // Undo Edit Selected from the menu: asked, on a worker, then both files as they were.
    cmd_->UpdateActions(true);
    QVERIFY(cmd_->undo->isEnabled());
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::EditSelectedCommand::Undo);
    QCOMPARE(ReadFile(Cfg("A01")), boeing);
    QCOMPARE(ReadFile(Cfg("A02")), cessna);
    QCOMPARE(ctx_->initializeCount, 2);
    QVERIFY(!cmd_->undo->isEnabled());
  }

  void refusedFilesAreNamedAndAskedAbout() {
    // The Cessna becomes UTF-8 (it can hold U+0141), the Boeing stays Windows-1252; the Zeppelin
    // is changed on disk after the catalogue read it.
    std::string cessna = ReadFile(Cfg("A02"));
    cessna.replace(cessna.find("ui_type=172"), 11, "ui_type=172 \xC3\xA9");
    WriteFile(Cfg("A02"), cessna);
    Build();
    WriteFile(Cfg("A07"), ReadFile(Cfg("A07")) + "; touched\r\n");
    Select({QStringLiteral("BOEING"), QStringLiteral("Cessna"), QStringLiteral("Zeppelin")});
    const std::string boeing = ReadFile(Cfg("A01"));

    QString summary;
    bool writeEnabled = false;
    cmd_->runDialog = [&](hb::EditSelectedDialog& dlg) {
      summary = dlg.summaryLabel->text();
      Type(dlg.Field(QStringLiteral("ui_manufacturer")), QStringLiteral("\u0141OT"));
      dlg.previewButton->click();
      writeEnabled = dlg.writeButton->isEnabled();
      return int(QDialog::Accepted);
    };
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::EditSelectedCommand::EditSelected);
    QVERIFY2(summary.contains(QStringLiteral("A07")) &&
                 summary.contains(QStringLiteral("changed on disk")),
             qPrintable(summary));
    QVERIFY(writeEnabled);
    QCOMPARE(Kinds(), (QStringList{"AskYesNo", "ShowDone"}));
    const QString question = ctx_->dialogs.calls.front().text;
    QVERIFY2(question.contains(QStringLiteral("A01")) && question.contains(QStringLiteral("\u0141")),
             qPrintable(question));
    QCOMPARE(ReadFile(Cfg("A01")), boeing);
    QVERIFY(ReadFile(Cfg("A02")).find("ui_manufacturer=\xC5\x81OT\r\n") != std::string::npos);
  }

  void blanksAloneAreAskedAbout() {
    Select({QStringLiteral("BOEING")});
    const std::string boeing = ReadFile(Cfg("A01"));
    cmd_->runDialog = [&](hb::EditSelectedDialog& dlg) {
      Type(dlg.Field(QStringLiteral("ui_manufacturer")), QStringLiteral("   "));
      dlg.previewButton->click();
      dlg.writeButton->click();
      return dlg.result();
    };
    // No: nothing is written.
    ctx_->dialogs.yesNo = {false};
    RunToEnd(&hb::EditSelectedCommand::EditSelected);
    QCOMPARE(Kinds(), (QStringList{"AskYesNo"}));
    QVERIFY2(ctx_->dialogs.calls.front().text.contains(QStringLiteral("ui_manufacturer is only blanks")),
             qPrintable(ctx_->dialogs.calls.front().text));
    QCOMPARE(ReadFile(Cfg("A01")), boeing);
    // Yes: the key is emptied.
    ctx_->dialogs.calls.clear();
    ctx_->dialogs.yesNo = {true};
    ctx_->dialogs.undoNow = {false};
    RunToEnd(&hb::EditSelectedCommand::EditSelected);
    QCOMPARE(Kinds(), (QStringList{"AskYesNo", "ShowDone"}));
    QVERIFY(ReadFile(Cfg("A01")).find("ui_manufacturer=\r\n") != std::string::npos);
  }

  void aValueWithANulStaysOnTheForm() {
    Select({QStringLiteral("BOEING")});
    const std::string boeing = ReadFile(Cfg("A01"));
    QString note;
    int page = -1;
    cmd_->runDialog = [&](hb::EditSelectedDialog& dlg) {
      Type(dlg.Field(QStringLiteral("ui_manufacturer")), QStringLiteral("Ac") + QChar(0) + "me");
      dlg.previewButton->click();
      note = dlg.formNote->text();
      page = dlg.pages->currentIndex();
      return int(QDialog::Rejected);
    };
    RunToEnd(&hb::EditSelectedCommand::EditSelected);
    QCOMPARE(page, 0);
    QVERIFY2(note.contains(QStringLiteral("NUL")), qPrintable(note));
    QCOMPARE(ReadFile(Cfg("A01")), boeing);
  }

  void keysSomeSectionsLackAreShownOnRequest() {
    std::string cessna = ReadFile(Cfg("A02"));
    cessna.replace(cessna.find("ui_type=172"), 11, "ui_type=172\r\natc_parking_codes=CES");
    WriteFile(Cfg("A02"), cessna);
    Build();
    Select({QStringLiteral("BOEING"), QStringLiteral("Cessna")});
    const std::string boeing = ReadFile(Cfg("A01"));
    cmd_->runDialog = [&](hb::EditSelectedDialog& dlg) {
      QLineEdit* field = dlg.Field(QStringLiteral("atc_parking_codes"));
      if (!field) return int(QDialog::Rejected);
      const bool hidden = field->isHidden();
      const QString lacking = dlg.Lacking(QStringLiteral("atc_parking_codes"));
      dlg.showLackingCheck->setChecked(true);
      if (!hidden || field->isHidden() || lacking != QStringLiteral("3"))
        return int(QDialog::Rejected);
      Type(dlg.Field(QStringLiteral("atc_parking_codes")), QStringLiteral("CES,GA"));
      dlg.previewButton->click();
      if (!dlg.previewLabel->text().contains(QStringLiteral("3 changes are skipped")))
        return int(QDialog::Rejected);
      dlg.writeButton->click();
      return dlg.result();
    };
    RunToEnd(&hb::EditSelectedCommand::EditSelected);
    QCOMPARE(Kinds(), (QStringList{"ShowDone"}));
    QCOMPARE(ReadFile(Cfg("A01")), boeing);  // never added
    QVERIFY(ReadFile(Cfg("A02")).find("atc_parking_codes=CES,GA\r\n") != std::string::npos);
  }

  // An edit whose old bytes would pass the undo store's whole bound asks first: No writes
  // nothing, Yes writes without keeping a step (and offers no undo).
  void aStepPastTheUndoBoundAsksFirst() {
    auto store = std::make_shared<hb::undo::UndoStore>(dir_.path() + QStringLiteral("/small"),
                                                       hb::undo::UndoBounds{20, 64});
    cmd_ = std::make_unique<hb::EditSelectedCommand>(
        ctx_->Context([this] { return selected_; }), ctx_->catalogue, store);
    Select({QStringLiteral("BOEING"), QStringLiteral("Cessna")});
    cmd_->UpdateActions(true);
    const std::string boeing = ReadFile(Cfg("A01"));
    cmd_->runDialog = [&](hb::EditSelectedDialog& dlg) {
      Type(dlg.Field(QStringLiteral("ui_manufacturer")), QStringLiteral("Acme"));
      dlg.previewButton->click();
      dlg.writeButton->click();
      return dlg.result();
    };
    ctx_->dialogs.yesNo = {false};
    RunToEnd(&hb::EditSelectedCommand::EditSelected);
    QCOMPARE(Kinds(), (QStringList{"AskYesNo"}));
    QVERIFY2(ctx_->dialogs.calls.back().text.contains(QStringLiteral("more than the 64 bytes")),
             qPrintable(ctx_->dialogs.calls.back().text));
    QCOMPARE(ReadFile(Cfg("A01")), boeing);
    QVERIFY(!store->Peek());

    ctx_->dialogs.calls.clear();
    ctx_->dialogs.yesNo = {true};
    RunToEnd(&hb::EditSelectedCommand::EditSelected);
    QCOMPARE(Kinds(), (QStringList{"AskYesNo", "ShowMessage"}));
    QVERIFY2(ctx_->dialogs.calls.back().text.endsWith(QStringLiteral("No undo step was kept.")),
             qPrintable(ctx_->dialogs.calls.back().text));
    QVERIFY(ReadFile(Cfg("A01")) != boeing);
    QVERIFY(!store->Peek());
    cmd_->UpdateActions(true);
    QVERIFY(!cmd_->undo->isEnabled());
  }
};

QTEST_MAIN(EditSelectedCommandTest)
#include "EditSelectedCommandTest.moc"
