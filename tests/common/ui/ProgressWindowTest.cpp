// The progress window and the scripted dialogs every other test relies on.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "common/Application.h"
#include "common/Dialogs.h"
#include "common/ProgressWindow.h"

using namespace hb;

class ProgressWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void layout() {
    ProgressWindow splash;
    QCOMPARE(splash.windowTitle(), QStringLiteral("Hangarbook"));
    QCOMPARE(splash.size(), QSize(437, 120));
    QVERIFY(!(splash.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(splash.headline->font().bold());
    QCOMPARE(splash.caption->size(), QSize(318, 38));
    QVERIFY(splash.caption->wordWrap());
    QCOMPARE(splash.progressBar->size(), QSize(421, 25));
    QVERIFY(!splash.picture->pixmap().isNull());
  }

  void setProgressLeavesVisibilityAlone_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("hidden") << false;
    QTest::newRow("shown") << true;
  }
  void setProgressLeavesVisibilityAlone() {
    QFETCH(bool, shown);
    ProgressWindow splash;
    if (shown) splash.ShowCentred();
    splash.SetProgress(QStringLiteral("C:/FSX/SimObjects/Airplanes/B738/aircraft.cfg"), 3, 10);
    QCOMPARE(splash.progressBar->maximum(), 10);
    QCOMPARE(splash.progressBar->value(), 3);  // 30 %
    QCOMPARE(splash.caption->text(),
             QStringLiteral("C:/FSX/SimObjects/Airplanes/B738/aircraft.cfg"));
    QCOMPARE(splash.isVisible(), shown);
  }

  void cancelOnlyWhileCancellable() {
    ProgressWindow splash;
    int requests = 0;
    connect(&splash, &ProgressWindow::cancelRequested, [&] { ++requests; });
    QVERIFY(splash.cancelButton->isHidden());
    splash.ShowCentred();
    QTest::keyClick(&splash, Qt::Key_Escape);
    QCOMPARE(requests, 0);
    splash.SetCancellable(true);
    QVERIFY(splash.cancelButton->isVisible());
    QCOMPARE(splash.cancelButton->text(), QStringLiteral("Cancel"));
    QCOMPARE(splash.size(), QSize(437, 156));  // a row more for the button
    QVERIFY(splash.geometry().contains(splash.mapToGlobal(splash.cancelButton->geometry().center())));
    splash.cancelButton->click();
    QTest::keyClick(&splash, Qt::Key_Escape);
    QCOMPARE(requests, 2);
    const QString folder = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    if (!folder.isEmpty()) splash.grab().save(folder + QStringLiteral("/progress-cancel.png"));
    splash.SetCancellable(false);  // the archive command's progress
    QVERIFY(splash.cancelButton->isHidden());
    QCOMPARE(splash.size(), QSize(437, 120));
    QTest::keyClick(&splash, Qt::Key_Escape);
    QCOMPARE(requests, 2);
  }

  void refusesToClose() {
    ProgressWindow splash;
    splash.ShowCentred();
    splash.close();
    QVERIFY(splash.isVisible());
  }

  void screenshot() {
    if (qEnvironmentVariableIsEmpty("HB_SCREENSHOT_DIR"))
      QSKIP("pictures only; configure with -DHB_SCREENSHOTS=ON to make them");
    ProgressWindow splash;
    splash.SetHeadline(QStringLiteral("Loading Database. This can take several minutes."));
    splash.SetProgress(QStringLiteral("/home/pilot/.wine/drive_c/FSX/SimObjects/Airplanes/"
                                      "B737_800/aircraft.cfg"), 40, 100);
    splash.ShowCentred();
    const QString folder = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    QDir().mkpath(folder);
    QVERIFY(splash.grab().save(folder + QStringLiteral("/progress.png")));
  }

  void anErrorEscapingAHandlerIsReported() {
    ScriptedDialogs d;
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    app->SetDialogs(d);
    bool after = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("Cannot write /sim/airlines.cfg"); });
    QTimer::singleShot(10, [&] { after = true; });
    QTRY_VERIFY(after);  // the program goes on
    app->SetDialogs(QtDialogs());
    QCOMPARE(d.calls.size(), size_t(1));
    QCOMPARE(d.calls[0].kind, QStringLiteral("ShowMessage"));
    QCOMPARE(d.calls[0].text, QStringLiteral("Cannot write /sim/airlines.cfg"));
  }

  // The thumbnail chooser lists a JPEG whatever the case of its name and previews it.
  void pictureChooserPreviewsAndIgnoresCase() {
    QTemporaryDir dir;
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("THUMBNAIL.JPG"));
    QVERIFY(picture.save(path, "JPEG"));

    bool found = false, listed = false, previewed = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg) return;
      auto* preview = dlg->findChild<QLabel*>(QStringLiteral("picturePreview"));
      found = preview != nullptr;
      if (auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"))) {
        listed = QTest::qWaitFor([&] {
          const QModelIndex root = list->rootIndex();
          for (int r = 0; r < list->model()->rowCount(root); ++r) {
            if (list->model()->index(r, 0, root).data().toString() == u"THUMBNAIL.JPG") return true;
          }
          return false;
        }, 5000);
      }
      if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(QStringLiteral("THUMBNAIL.JPG"));
      if (found) previewed = QTest::qWaitFor([&] { return !preview->pixmap().isNull(); }, 5000);
      const QString shots = qEnvironmentVariable("HB_SCREENSHOT_DIR");
      if (!shots.isEmpty()) dlg->grab().save(shots + QStringLiteral("/picture_dialog.png"));
      static_cast<QDialog*>(dlg)->accept();  // QFileDialog::accept checks the selection
    });
    const QString chosen = QtDialogs().OpenPicture(nullptr, QString(), dir.path(),
                                                   QStringLiteral("JPEG-Grafikdatei (*.jpg)"));
    QVERIFY(found);
    QVERIFY(listed);
    QVERIFY(previewed);
    QCOMPARE(chosen, path);
  }

  void scriptedDialogsAnswerInOrderThenRefuse() {
    ScriptedDialogs d;
    d.yesNo = {true};
    d.files = {QStringLiteral("/a"), QStringLiteral("/b")};
    QVERIFY(d.AskYesNo(nullptr, QStringLiteral("Question"), QStringLiteral("Sure?")));
    QVERIFY(!d.AskYesNo(nullptr, QStringLiteral("Question"), QStringLiteral("Again?")));
    QCOMPARE(d.OpenFile(nullptr, {}, {}, {}), QStringLiteral("/a"));
    QCOMPARE(d.ChooseFolder(nullptr, {}, QStringLiteral("/start")), QStringLiteral("/b"));
    QCOMPARE(d.SaveFile(nullptr, {}, {}, {}, {}), QString());
    QVERIFY(!d.Print(nullptr, nullptr));
    QStringList kinds;
    for (const auto& c : d.calls) kinds << c.kind;
    QCOMPARE(kinds, (QStringList{"AskYesNo", "AskYesNo", "OpenFile", "ChooseFolder", "SaveFile",
                                 "Print"}));
    QCOMPARE(d.calls[3].text, QStringLiteral("/start"));

  }
};

int main(int argc, char** argv) {
  Application app(argc, argv);
  ProgressWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "ProgressWindowTest.moc"
