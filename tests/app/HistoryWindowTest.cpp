// Edit > Undo / Redo in the main window, offscreen, with the real keys: the detail page's Save
// and Change Thumbnail taken back by Ctrl+Z and put back by Ctrl+Shift+Z and Ctrl+Y, byte for
// byte, the rebuild keeping the selection; the captions name the step; an Undo refused after an
// outside change writes nothing; the History lists the steps and drops one.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainWindow.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBrowser.h"
#include "common/Dialogs.h"
#include "hbtest/AppPaths.h"
#include "hbtest/FleetFixture.h"
#include "hbtest/Images.h"
#include "pages/PagesController.h"
#include "undo/HistoryCommand.h"

using namespace hb;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

}  // namespace

class HistoryWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString sim_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;

  MainWindow& Start() {
    fixture::WriteSettings(hbtest::AppPathsIn(dir_.path()).settingsFile, {sim_});
    window_ = std::make_unique<MainWindow>(hbtest::AppPathsIn(dir_.path()), dialogs_);
    window_->show();
    QSignalSpy ended(window_.get(), &MainWindow::buildEnded);
    window_->Browser().Build();
    if (!ended.wait(30000)) qWarning("the build did not end");
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("main window not active");
    return *window_;
  }
  QAction* EditAction(const char* name) const {
    const QMenu* edit = window_->menuBar()->findChild<QMenu*>(QStringLiteral("mnuEdit"));
    for (QAction* a : edit ? edit->actions() : QList<QAction*>())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  }
  // A key on the window that ends in a rebuild.
  bool KeyRebuilds(Qt::Key key, Qt::KeyboardModifiers mods) {
    QSignalSpy rebuilt(window_.get(), &MainWindow::buildEnded);
    QTest::keyClick(window_.get(), key, mods);
    return rebuilt.wait(30000);
  }
  const ThumbnailRecord& Selected() const {
    const auto ref = window_->Browser().Selected();
    return *window_->Catalog().AirData(ref->SectionIndex, ref->VariationIndex);
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
    sim_ = fixture::WriteFleet(dir_.filePath(QStringLiteral("fsx")));
  }
  void cleanupTestCase() { window_.reset(); }

  void saveAndThumbnailUndoneAndRedoneByKeys() {
    MainWindow& w = Start();
    QAction* undo = EditAction("actUndo");
    QAction* redo = EditAction("actRedo");
    QAction* history = EditAction("actHistory");
    QVERIFY(undo && redo && history);
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    w.Browser().SelectListVariation(2, 0);  // A03: boeing KLM
    QVERIFY(w.Browser().Selected());
    const QString cfg = sim_ + QStringLiteral("/A03/aircraft.cfg");
    const QString thumb = Selected().ThumbnailFile;
    const QByteArray cfgBefore = ReadAll(cfg);
    const QByteArray thumbBefore = ReadAll(thumb);

    // The detail page's Save.
    w.Pages().ShowAircraftPage(1);
    QVERIFY(w.Pages().Editing());
    dialogs_.yesNo = {true};
    w.Pages().DetailViewObjectClick(QStringLiteral("EditAircraft:Save"),
                                    {QStringLiteral("description=No description"),
                                     QStringLiteral("title=KLM Royal Dutch")});
    const QByteArray cfgSaved = ReadAll(cfg);
    QVERIFY(cfgSaved.contains("title=KLM Royal Dutch\r\n"));
    QVERIFY(undo->isEnabled());
    QVERIFY(undo->text().startsWith(QStringLiteral("&Undo Save of ")));

    // Change Thumbnail: the old picture is kept.
    const QString picture = dir_.filePath(QStringLiteral("new.jpg"));
    WriteAll(picture, hbtest::JpegBytes(400, 100, Qt::blue));
    dialogs_.files = {picture};
    w.Pages().DetailViewObjectClick(QStringLiteral("ChangeThumbnail"));
    const QByteArray thumbChanged = ReadAll(thumb);
    QVERIFY(thumbChanged != thumbBefore);
    QVERIFY(undo->text().startsWith(QStringLiteral("&Undo Change Thumbnail of ")));
    const QString thumbCaption = undo->text();

    // Ctrl+Z twice: the picture, then the file, as they were; the selection kept.
    QVERIFY(KeyRebuilds(Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(ReadAll(thumb), thumbBefore);
    QCOMPARE(ReadAll(cfg), cfgSaved);
    QCOMPARE(redo->text(), QStringLiteral("&Redo") + thumbCaption.mid(5));
    QVERIFY(w.Browser().Selected());
    QCOMPARE(Selected().ThumbnailFile, thumb);
    QVERIFY(KeyRebuilds(Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(ReadAll(cfg), cfgBefore);
    QVERIFY(!undo->isEnabled());

    // Ctrl+Shift+Z and Ctrl+Y put them back again.
    QVERIFY(KeyRebuilds(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    QCOMPARE(ReadAll(cfg), cfgSaved);
    QVERIFY(KeyRebuilds(Qt::Key_Y, Qt::ControlModifier));
    QCOMPARE(ReadAll(thumb), thumbChanged);
    QVERIFY(!redo->isEnabled());

    // Someone else rewrites the thumbnail: Ctrl+Z refuses it, naming the file, nothing written.
    WriteAll(thumb, hbtest::JpegBytes(256, 128, Qt::green));
    const QByteArray outside = ReadAll(thumb);
    const QByteArray cfgNow = ReadAll(cfg);
    dialogs_.calls.clear();
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!dialogs_.calls.empty(), 30000);
    QCOMPARE(dialogs_.calls.back().kind, QStringLiteral("ShowMessage"));
    QVERIFY2(dialogs_.calls.back().text.contains(QStringLiteral("thumbnail.jpg")),
             qPrintable(dialogs_.calls.back().text));
    QCOMPARE(ReadAll(thumb), outside);
    QCOMPARE(ReadAll(cfg), cfgNow);

    // The History lists both steps newest first; the refused one is dropped from it.
    history->trigger();
    HistoryDialog* dlg = w.History().Dialog();
    QVERIFY(dlg);
    QCOMPARE(dlg->Rows(), 2);
    QVERIFY(dlg->Text(0, 1).startsWith(QStringLiteral("Change Thumbnail of ")));
    QVERIFY(dlg->Text(0, 4).contains(QStringLiteral("changed since")));
    QVERIFY(dlg->Text(1, 1).startsWith(QStringLiteral("Save of ")));
    QVERIFY(dlg->Text(1, 2).contains(QStringLiteral("aircraft.cfg")));
    dlg->Choose(0);
    dialogs_.yesNo = {true};
    w.History().DropStep(dlg->ChosenId());
    QCOMPARE(dlg->Rows(), 1);
    QVERIFY(undo->text().startsWith(QStringLiteral("&Undo Save of ")));
    // Undo to Here on the Save.
    dlg->Choose(0);
    QSignalSpy rebuilt(window_.get(), &MainWindow::buildEnded);
    w.History().UndoTo(dlg->ChosenId());
    QVERIFY(rebuilt.wait(30000));
    QCOMPARE(ReadAll(cfg), cfgBefore);
    QCOMPARE(dlg->Rows(), 0);
    dlg->close();
  }
};

QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
